# Checks that the installer's layers point one way: a source includes headers of its own
# layer and of the layers below it, never of a layer above. Run as
#   cmake -DROOT=<checkout> -P scripts/check-layers.cmake
# It fails (exit status 1) listing every include that points upward.
#
# Layers, lowest first (the first matching prefix decides):
#   0 installer/base/, the shared helpers (pure), and the archive's format constants
#   1 installer/archive/, the setup format library: it never includes the installer's
#     program state (core/globals.h) nor anything else above it
#   2 installer/core/   3 installer/engine/
#   4 installer/wizard/    5 installer/entry/
# The other programs that borrow from the installer may reach only so high: the
# uninstaller up to the engine, the packager up to core. The archive library is pure: it
# never includes windows.h.
if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<checkout> -P check-layers.cmake")
endif()

# The other programs come last in the list, with the highest layer they may include.
set(layer_prefixes
  installer/archive/archive_format.h installer/base/
  installer/archive/ installer/core/ installer/engine/ installer/wizard/ installer/entry/
  uninstall/ packager/)
set(layer_ranks 0 0 1 2 3 4 5 3 2)

# Sets `out` to the layer of `path` (relative to ROOT), or -1 when it has none.
function(layer_of path out)
  set(rank -1)
  list(LENGTH layer_prefixes count)
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    list(GET layer_prefixes ${i} prefix)
    string(FIND "${path}" "${prefix}" at)
    if(at EQUAL 0)
      list(GET layer_ranks ${i} rank)
      break()
    endif()
  endforeach()
  set(${out} ${rank} PARENT_SCOPE)
endfunction()

set(problems "")
file(GLOB_RECURSE sources RELATIVE "${ROOT}"
     "${ROOT}/installer/*.h" "${ROOT}/installer/*.cpp"
     "${ROOT}/uninstall/*.h" "${ROOT}/uninstall/*.cpp"
     "${ROOT}/packager/*.h" "${ROOT}/packager/*.cpp")
foreach(source ${sources})
  layer_of("${source}" own)
  if(own EQUAL -1)
    continue()
  endif()
  file(STRINGS "${ROOT}/${source}" includes
       REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](base|archive|core|engine|wizard|entry)/|^[ \t]*#[ \t]*include[ \t]*<windows.h>")
  foreach(line ${includes})
    if(line MATCHES "<windows.h>")
      if(source MATCHES "^installer/(archive|base)/")
        string(APPEND problems "  ${source}: ${line} (the format library and the base are pure)\n")
      endif()
      continue()
    endif()
    string(REGEX REPLACE "^[^\"<]*[\"<]([^\">]*)[\">].*$" "\\1" header "${line}")
    layer_of("installer/${header}" target)
    if(target GREATER own)
      string(APPEND problems "  ${source}: ${line} (layer ${own} includes layer ${target})\n")
    endif()
  endforeach()
endforeach()

list(LENGTH sources checked)
if(problems)
  message("Includes that point to a higher layer:\n${problems}")
  message(FATAL_ERROR "layer check failed")
endif()
message(STATUS "layers: ${checked} files, every include points down or sideways")
