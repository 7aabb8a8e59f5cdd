# add_setup_fixture(NAME target MANIFEST file.toml OUTPUT name.exe [ARGS a b ...])
#
# Builds a product's setup program for the Wine tests: the native packager (built first by
# scripts/build.sh) appends the archive of MANIFEST to this tree's installer.exe and writes
# bin/OUTPUT (with its volumes, if the manifest splits the product). Rebuilt at every build,
# which costs little with --fast, so a changed manifest or data file is never missed.
set(NATIVE_PACKAGER "${CMAKE_BINARY_DIR}/../native/packager/packager" CACHE FILEPATH
    "the native packager that builds the setup programs of the Wine tests")

function(add_setup_fixture)
  if(NOT WINE_TESTS)
    return()
  endif()
  cmake_parse_arguments(F "" "NAME;MANIFEST;OUTPUT" "ARGS" ${ARGN})
  # A product whose [uninstaller] names no program ships this tree's uninstall.exe.
  add_custom_target(${F_NAME} ALL
    COMMAND ${NATIVE_PACKAGER} build ${F_MANIFEST} -o ${CMAKE_BINARY_DIR}/bin/${F_OUTPUT}
            --stub $<TARGET_FILE:installer> --uninstaller $<TARGET_FILE:uninstall>
            --fast --quiet ${F_ARGS}
    COMMENT "setup fixture ${F_OUTPUT}"
    VERBATIM)
  add_dependencies(${F_NAME} installer uninstall)
endfunction()
