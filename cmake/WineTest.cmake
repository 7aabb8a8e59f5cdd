# add_wine_test(NAME name COMMAND target [ARGS a b ...] [UNPRIVILEGED] [TIMEOUT seconds]
#               [ENVIRONMENT VAR=value ...])
#
# Registers a Windows test program with CTest. It runs under scripts/wine-test.sh in its own
# copy of the pristine Wine prefix, on a virtual display of its own, bounded in time.
# UNPRIVILEGED runs it as the test user ravtest (Wine as root ignores the read-only
# attribute). The program finds the other built programs through the environment variable
# RAV_BIN (Windows path of the bin folder). ENVIRONMENT adds variables to its Wine process,
# such as a locale (LANG=ja_JP.UTF-8: Wine takes the ANSI code page from it).
#
# Each test runs on the road of its tree (scripts/wine-env.sh): the i686 tree's programs in
# the 32-bit prefix with the 32-bit loader, the x86_64 tree's in the 64-bit prefix.
# WINE_TEST_ROAD (set by scripts/build.sh) names the road where the tree's architecture has
# more than one (win32-qemu: the 32-bit loader through qemu-user).
if(NOT WINE_TEST_ROAD)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86)$")
    set(WINE_TEST_ROAD win32)
  else()
    set(WINE_TEST_ROAD win64)
  endif()
endif()

function(add_wine_test)
  if(NOT WINE_TESTS)
    return()
  endif()
  cmake_parse_arguments(W "UNPRIVILEGED" "NAME;COMMAND;TIMEOUT" "ARGS;ENVIRONMENT" ${ARGN})
  if(NOT W_TIMEOUT)
    set(W_TIMEOUT 300)
  endif()
  # Through qemu-user every program runs 3 to 6 times slower.
  if(WINE_TEST_ROAD STREQUAL "win32-qemu")
    math(EXPR W_TIMEOUT "${W_TIMEOUT} * 3")
  endif()
  set(opts --timeout ${W_TIMEOUT})
  if(W_UNPRIVILEGED)
    list(APPEND opts --unprivileged)
  endif()
  add_test(NAME ${W_NAME}
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-test.sh ${opts} --name ${W_NAME}
            $<TARGET_FILE:${W_COMMAND}> ${W_ARGS})
  set(env RAV_WINE_ROAD=${WINE_TEST_ROAD} ${W_ENVIRONMENT})
  set_tests_properties(${W_NAME} PROPERTIES TIMEOUT ${W_TIMEOUT} LABELS wine
                       ENVIRONMENT "${env}")
endfunction()
