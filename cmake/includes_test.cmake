# Shows that a target reaches only the headers its declarations allow: each case writes a two-room project (room
# a: library A with a public header and an internal one; room b: library B or C), builds it and checks that it
# compiles, or fails naming the header it may not include.
#   cmake -DROOT=<repository root> -DWORK=<scratch folder> -P includes_test.cmake
set(failures 0)
set(src ${WORK}/src)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${src}/a/internal ${src}/b)
file(COPY ${ROOT}/cmake/includes_test/CMakeLists.txt DESTINATION ${src})
file(WRITE ${src}/a/a.h "#pragma once\nint A();\n")
file(WRITE ${src}/a/internal/detail.h "#pragma once\ninline int Detail() { return 2; }\n")
# A's own source reaches its internal header through its folder.
file(WRITE ${src}/a/a.cpp "#include \"a/a.h\"\n#include \"a/internal/detail.h\"\nint A() { return Detail(); }\n")
file(WRITE ${src}/a/CMakeLists.txt "velkor_library(A STATIC PUBLIC_HEADERS a.h SOURCES a.cpp)\n")
# case | room b's declarations (";" would split the case: "," stands for it) | b.cpp's include | "ok" or the
# header the compiler must refuse
set(cases
  "linked|velkor_library(B STATIC SOURCES b.cpp LIBS A)|a/a.h|ok"
  "undeclared|velkor_library(B STATIC SOURCES b.cpp)|a/a.h|a/a.h"
  "internal_header|velkor_library(B STATIC SOURCES b.cpp LIBS A)|a/internal/detail.h|a/internal/detail.h"
  "public_dependency_passed_on|velkor_library(C STATIC SOURCES c.cpp LIBS A)\nvelkor_library(B STATIC SOURCES b.cpp LIBS C)|a/a.h|ok"
  "private_dependency_kept|velkor_library(C STATIC SOURCES c.cpp PRIVATE_LIBS A)\nvelkor_library(B STATIC SOURCES b.cpp LIBS C)|a/a.h|a/a.h"
  "test_of_the_room|velkor_library(B STATIC SOURCES b.cpp LIBS A)\nvelkor_executable(t TEST_ONLY SOURCES t.cpp LIBS A)|a/a.h|ok")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 name)
  list(GET parts 1 declarations)
  list(GET parts 2 header)
  list(GET parts 3 expect)
  string(REPLACE "\\n" "\n" declarations "${declarations}")
  file(WRITE ${src}/b/CMakeLists.txt "${declarations}\n")
  file(WRITE ${src}/b/b.cpp "#include \"${header}\"\nint B() { return 1; }\n")
  file(WRITE ${src}/b/c.cpp "int C() { return 3; }\n")
  file(WRITE ${src}/b/t.cpp "#include \"b/internal_of_b.h\"\n#include \"${header}\"\nint main() { return 0; }\n")
  file(WRITE ${src}/b/internal_of_b.h "#pragma once\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${src} -B ${WORK}/build -G Ninja -DVELKOR_ROOT=${ROOT} -DVELKOR_PCH=OFF
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(rc EQUAL 0)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}/build
      OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  endif()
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
