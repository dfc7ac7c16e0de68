# Compiles each record header on its own with -m32 -fsyntax-only, so that the size and offset checks hold in a
# 32-bit build too. When this machine cannot build for 32 bits it says "skipped: <reason>" and ctest counts
# the test as skipped. Only the compiler is needed: nothing 32-bit runs.
#   cmake -DCXX=<compiler> -DROOT=<repository root> -DWORK=<scratch folder> -DHEADERS=<a;b;c> -P check_m32.cmake
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/probe.cpp "#include <cstdint>\nint main() { return sizeof(void*) == 4 ? 0 : 1; }\n")
execute_process(COMMAND ${CXX} -m32 -std=c++20 ${WORK}/probe.cpp -o ${WORK}/probe
                RESULT_VARIABLE probe_rc OUTPUT_QUIET ERROR_QUIET)
if(NOT probe_rc EQUAL 0)
  message("skipped: this machine's compiler cannot build 32-bit programs (g++-multilib missing?)")
  return()
endif()
set(failed 0)
foreach(h ${HEADERS})
  string(MAKE_C_IDENTIFIER ${h} id)
  file(WRITE ${WORK}/${id}.cpp "#include \"${h}\"\n")
  execute_process(COMMAND ${CXX} -m32 -std=c++20 -Wall -Wextra -Werror -fsyntax-only -I${ROOT} ${WORK}/${id}.cpp
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(rc EQUAL 0)
    message("ok (32-bit): ${h}")
  else()
    message("FAILED (32-bit): ${h}\n${err}")
    set(failed 1)
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "record layout checks failed in a 32-bit build")
endif()
