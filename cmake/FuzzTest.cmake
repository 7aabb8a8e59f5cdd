# add_fuzz_test(NAME test PROGRAM file SOURCE fuzz.cpp SECONDS s MAX_LEN n
#               [SOURCES logic.cpp ...] [INCLUDES dir ...] [DEPENDS file ...] [LIBS -lz ...]
#               [DICT file] [REGRESSIONS dir])
#
# A libFuzzer target, built with clang (AddressSanitizer, UndefinedBehaviorSanitizer)
# outside the project's compiler from the fuzz driver SOURCE of this folder and the logic
# SOURCES it exercises, and a bounded run of it as the CTest test NAME (label fuzz) over a
# corpus of its own seeded from this folder's fuzz_seeds. The cache variable
# <NAME>_SECONDS (upper case) sets the run's length. With REGRESSIONS, the test
# NAME_regressions replays the inputs kept there (those that once crashed it).
# Each target is also described in fuzz-targets/NAME of the build tree (its program, corpus
# folder, dictionary and length limit), which scripts/fuzz.sh reads for its long runs.
# The setup installs clang: without it the tests are still registered and fail, saying why,
# rather than drop out of the test run unseen.
function(add_fuzz_test)
  cmake_parse_arguments(F "" "NAME;PROGRAM;SOURCE;SECONDS;MAX_LEN;DICT;REGRESSIONS"
                        "SOURCES;INCLUDES;DEPENDS;LIBS" ${ARGN})
  set(tests ${F_NAME})
  if(F_REGRESSIONS)
    list(APPEND tests ${F_NAME}_regressions)
  endif()
  find_program(CLANGXX NAMES clang++ clang++-14)
  if(NOT CLANGXX)
    foreach(test ${tests})
      add_test(NAME ${test} COMMAND sh -c
        "echo '${test}: clang++ not found, the fuzz target cannot be built (scripts/setup.sh installs clang)' >&2; exit 1")
    endforeach()
    return()
  endif()

  set(fuzzer ${CMAKE_CURRENT_BINARY_DIR}/${F_PROGRAM})
  set(include_flags)
  foreach(dir ${F_INCLUDES})
    list(APPEND include_flags -I${dir})
  endforeach()
  add_custom_command(OUTPUT ${fuzzer}
    COMMAND ${CLANGXX} -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined
            -fno-sanitize-recover=undefined ${include_flags}
            ${CMAKE_CURRENT_SOURCE_DIR}/${F_SOURCE} ${F_SOURCES} ${F_LIBS} -o ${fuzzer}
    DEPENDS ${F_SOURCE} ${F_SOURCES} ${F_DEPENDS}
    COMMENT "Building the fuzz target ${F_PROGRAM} with libFuzzer")
  add_custom_target(${F_PROGRAM}_target ALL DEPENDS ${fuzzer})

  string(TOUPPER "${F_NAME}_SECONDS" seconds_var)
  set(${seconds_var} ${F_SECONDS} CACHE STRING "length of the ${F_NAME} run, in seconds")
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/fuzz_corpus)
  file(MAKE_DIRECTORY ${corpus})
  set(dict)
  if(F_DICT)
    set(dict -dict=${F_DICT})
  endif()
  file(WRITE ${CMAKE_BINARY_DIR}/fuzz-targets/${F_NAME}
       "program=${fuzzer}\nseeds=${CMAKE_CURRENT_SOURCE_DIR}/fuzz_seeds\nmax_len=${F_MAX_LEN}\ndict=${F_DICT}\nregressions=${F_REGRESSIONS}\n")
  add_test(NAME ${F_NAME}
    COMMAND ${fuzzer} -max_total_time=${${seconds_var}} -max_len=${F_MAX_LEN}
            -rss_limit_mb=2048 -timeout=20 -print_final_stats=1 ${dict}
            -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/fuzz-
            ${corpus} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_seeds)
  math(EXPR timeout "${${seconds_var}} + 120")
  set_tests_properties(${F_NAME} PROPERTIES TIMEOUT ${timeout} LABELS fuzz)
  if(F_REGRESSIONS)
    add_test(NAME ${F_NAME}_regressions COMMAND ${fuzzer} -runs=0 ${F_REGRESSIONS})
  endif()
endfunction()
