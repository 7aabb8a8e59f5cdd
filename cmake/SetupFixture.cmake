# add_setup_fixture(NAME target MANIFEST file.toml OUTPUT name.exe [SIGNED_BY subject]
#                   [ARGS a b ...])
#
# Builds a product's setup program for the Wine tests: the native packager (built first by
# scripts/build.sh) appends the archive of MANIFEST to this tree's installer.exe and writes
# bin/OUTPUT (with its volumes, if the manifest splits the product). Rebuilt at every build,
# which costs little with --fast, so a changed manifest or data file is never missed.
# SIGNED_BY signs it with a throwaway key and certificate of that common name, made in the
# build tree by openssl (never kept in the sources; its password is empty).
set(NATIVE_PACKAGER "${CMAKE_BINARY_DIR}/../native/packager/packager" CACHE FILEPATH
    "the native packager that builds the setup programs of the Wine tests")

function(add_setup_fixture)
  if(NOT WINE_TESTS)
    return()
  endif()
  cmake_parse_arguments(F "" "NAME;MANIFEST;OUTPUT;SIGNED_BY" "ARGS" ${ARGN})
  if(F_SIGNED_BY)
    set(key ${CMAKE_CURRENT_BINARY_DIR}/${F_NAME}-key)
    file(MAKE_DIRECTORY ${key})
    add_custom_command(OUTPUT ${key}/throwaway.p12
      COMMAND openssl req -x509 -newkey rsa:2048 -nodes -keyout throwaway.key -out throwaway.crt
              -days 3650 -subj "/CN=${F_SIGNED_BY}"
      COMMAND openssl pkcs12 -export -inkey throwaway.key -in throwaway.crt -out throwaway.p12
              -passout pass:
      WORKING_DIRECTORY ${key}
      COMMENT "throwaway signing key of ${F_NAME}" VERBATIM)
    add_custom_target(${F_NAME}_key DEPENDS ${key}/throwaway.p12)
    list(APPEND F_ARGS --sign ${key}/throwaway.p12)
  endif()
  # A product whose [uninstaller] names no program ships this tree's uninstall.exe.
  add_custom_target(${F_NAME} ALL
    COMMAND ${NATIVE_PACKAGER} build ${F_MANIFEST} -o ${CMAKE_BINARY_DIR}/bin/${F_OUTPUT}
            --stub $<TARGET_FILE:installer> --uninstaller $<TARGET_FILE:uninstall>
            --fast --quiet ${F_ARGS}
    COMMENT "setup fixture ${F_OUTPUT}"
    VERBATIM)
  add_dependencies(${F_NAME} installer uninstall)
  if(F_SIGNED_BY)
    add_dependencies(${F_NAME} ${F_NAME}_key)
  endif()
endfunction()
