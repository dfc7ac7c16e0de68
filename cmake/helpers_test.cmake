# Configures a one-call project per case and checks that the velkor_* helpers refuse what they do not know and
# put test-only targets in build/tests.
#   cmake -DROOT=<repository root> -DWORK=<scratch folder> -P helpers_test.cmake
set(failures 0)
# case name | helper call (words separated by spaces; a.cpp exists) | a pattern the configure output must hold
# (no ";" in a pattern: it would split the case)
set(cases
  "library_ok|velkor_library lib STATIC SOURCES a.cpp|Configuring done"
  "library_public_header_missing|velkor_library lib STATIC PUBLIC_HEADERS nothere.h SOURCES a.cpp|PUBLIC_HEADERS nothere.h names no file"
  "library_misspelt_keyword|velkor_library lib SHARED SOURCE a.cpp|velkor_library\\(lib\\): unknown arguments: SOURCE.a.cpp"
  "library_test_only_output|velkor_library mod MODULE TEST_ONLY SOURCES a.cpp|LIBRARY_OUTPUT_DIRECTORY folder: tests\n"
  "executable_unknown_option|velkor_executable tool TESTONLY SOURCES a.cpp|velkor_executable\\(tool\\): unknown arguments: TESTONLY"
  "executable_test_only_output|velkor_executable helper TEST_ONLY SOURCES a.cpp|RUNTIME_OUTPUT_DIRECTORY folder: tests\n"
  "test_unknown_keyword|velkor_test t LIB x LABEL unit SOURCES a.cpp|velkor_test\\(t\\): unknown arguments: LIB.x"
  "test_bad_label|velkor_test t LABEL slow SOURCES a.cpp|LABEL must be unit, sim, gui, e2e or xvfb"
  "test_xvfb_label|velkor_test t LABEL xvfb SOURCES a.cpp|Configuring done"
  "test_own_unit|velkor_test t LABEL unit OWN_UNIT SOURCES a.cpp|Configuring done"
  "fuzzer_without_corpus|velkor_fuzzer f SOURCES a.cpp|velkor_fuzzer\\(f\\): CORPUS names the folder"
  "benchmark_unknown_keyword|velkor_benchmark b LIBRARIES x SOURCES a.cpp|velkor_benchmark\\(b\\): unknown arguments: LIBRARIES.x"
  # After a list keyword every word is taken into the list: a misspelt keyword there becomes a missing source.
  "library_misspelt_after_sources|velkor_library lib STATIC SOURCES a.cpp PRIVATE_LIB x|Cannot find source file")
# One build folder for all cases: each configure starts the project afresh, and only the first one pays for the
# compiler checks and the package search (their results stay in the cache).
file(REMOVE_RECURSE ${WORK})
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 name)
  list(GET parts 1 call)
  list(GET parts 2 expect)
  string(REPLACE " " ";" call "${call}")
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${ROOT}/cmake/helpers_test -B ${WORK}
      -DVELKOR_ROOT=${ROOT} "-DCALL=${call}"
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if("${out}${err}" MATCHES "${expect}")
    message("ok   ${name}")
  else()
    message("FAIL ${name} (configure returned ${rc}), expected \"${expect}\" in:\n${out}${err}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} helper case(s) failed")
endif()
