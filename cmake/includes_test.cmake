# Shows that a target reaches only the headers its declarations allow: room a holds library A with a public header
# and an internal one, and each case is a room of its own beside it (library B or C and a test program, named after
# the case); one project holds them all, configured once, and each case's room is built on its own and must
# compile, or fail naming the header it may not include.
#   cmake -DROOT=<repository root> -DWORK=<scratch folder> -P includes_test.cmake
set(failures 0)
set(src ${WORK}/src)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${src}/a/internal)
file(COPY ${ROOT}/cmake/includes_test/CMakeLists.txt DESTINATION ${src})
file(WRITE ${src}/a/a.h "#pragma once\nint A();\n")
file(WRITE ${src}/a/internal/detail.h "#pragma once\ninline int Detail() { return 2; }\n")
# A's own source reaches its internal header through its folder.
file(WRITE ${src}/a/a.cpp "#include \"a/a.h\"\n#include \"a/internal/detail.h\"\nint A() { return Detail(); }\n")
file(WRITE ${src}/a/CMakeLists.txt "velkor_library(A STATIC PUBLIC_HEADERS a.h SOURCES a.cpp)\n")
# case | the case room's declarations (";" would split the case: "," stands for it; @ is the case's name, which
# keeps the targets of the rooms apart) | b.cpp's include | "ok" or the header the compiler must refuse
set(cases
  "linked|velkor_library(B@ STATIC SOURCES b.cpp LIBS A)|a/a.h|ok"
  "undeclared|velkor_library(B@ STATIC SOURCES b.cpp)|a/a.h|a/a.h"
  "internal_header|velkor_library(B@ STATIC SOURCES b.cpp LIBS A)|a/internal/detail.h|a/internal/detail.h"
  "public_dependency_passed_on|velkor_library(C@ STATIC SOURCES c.cpp LIBS A)\nvelkor_library(B@ STATIC SOURCES b.cpp LIBS C@)|a/a.h|ok"
  "private_dependency_kept|velkor_library(C@ STATIC SOURCES c.cpp PRIVATE_LIBS A)\nvelkor_library(B@ STATIC SOURCES b.cpp LIBS C@)|a/a.h|a/a.h"
  "test_of_the_room|velkor_library(B@ STATIC SOURCES b.cpp LIBS A)\nvelkor_executable(t@ TEST_ONLY SOURCES t.cpp LIBS A)|a/a.h|ok")
set(rooms "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 name)
  list(GET parts 1 declarations)
  list(GET parts 2 header)
  string(REPLACE "\\n" "\n" declarations "${declarations}")
  string(REPLACE "@" "_${name}" declarations "${declarations}")
  file(WRITE ${src}/${name}/CMakeLists.txt "${declarations}\n")
  file(WRITE ${src}/${name}/b.cpp "#include \"${header}\"\nint B() { return 1; }\n")
  file(WRITE ${src}/${name}/c.cpp "int C() { return 3; }\n")
  file(WRITE ${src}/${name}/t.cpp "#include \"${name}/internal_of_b.h\"\n#include \"${header}\"\nint main() { return 0; }\n")
  file(WRITE ${src}/${name}/internal_of_b.h "#pragma once\n")
  string(APPEND rooms "${name};")
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${src} -B ${WORK}/build -G Ninja -DVELKOR_ROOT=${ROOT} -DVELKOR_PCH=OFF
  "-DROOMS=${rooms}" OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the project of the cases did not configure (${rc}):\n${out}${err}")
endif()
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 name)
  list(GET parts 2 header)
  list(GET parts 3 expect)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}/build --target ${name}/all
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  string(REPLACE "." "\\." pattern "${header}")
  if(expect STREQUAL "ok" AND rc EQUAL 0)
    message("ok   ${name}")
  elseif(NOT expect STREQUAL "ok" AND NOT rc EQUAL 0 AND "${out}${err}" MATCHES "${pattern}.*(No such file|not found)")
    message("ok   ${name}")
  else()
    message("FAIL ${name} (returned ${rc}, expected ${expect}):\n${out}${err}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} include case(s) failed")
endif()
