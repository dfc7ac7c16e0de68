# Builds the driver module (core, exports, no dialog) and a small loader with -m32, and runs the loader over a
# fixture. Says "skipped: <reason>" (ctest counts the test as skipped) when this machine's compiler cannot build
# for 32 bits or its kernel cannot run 32-bit programs. The second is asked first: then the driver's and the
# loader's sources are still checked to compile for 32 bits, warnings as errors, but no code is made and nothing
# linked that could not run.
#   cmake -DCXX=<compiler> -DROOT=<repository root> -DWORK=<scratch folder> -P check_m32.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/probe.cpp "int main() { return sizeof(void*) == 4 ? 0 : 1; }\n")
execute_process(COMMAND ${CXX} -m32 ${WORK}/probe.cpp -o ${WORK}/probe RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
if(NOT rc EQUAL 0)
  message("skipped: this machine's compiler cannot build 32-bit programs (g++-multilib missing?)")
  return()
endif()
execute_process(COMMAND ${WORK}/probe RESULT_VARIABLE runs OUTPUT_QUIET ERROR_QUIET)
set(dir ${ROOT}/imagesrc/wispen)
set(flags -m32 -std=c++20 -O2 -Wall -Wextra -Werror -I${ROOT})
set(driver ${dir}/wispen_igd.cpp ${dir}/module_prompt_headless.cpp ${dir}/wispen_driver.cpp ${dir}/imgopt_readout.cpp
  ${ROOT}/common/units.cpp ${ROOT}/platform/kernel/log.cpp)
set(loader ${dir}/testing/m32_check_main.cpp ${dir}/testing/wispen_file.cpp ${ROOT}/platform/kernel/file_io.cpp
  ${ROOT}/platform/kernel/log.cpp)
if(NOT runs EQUAL 0)
  execute_process(COMMAND ${CXX} ${flags} -fsyntax-only ${driver} RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "32-bit driver build failed:\n${err}")
  endif()
  execute_process(COMMAND ${CXX} ${flags} -fsyntax-only ${loader} RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "32-bit loader build failed:\n${err}")
  endif()
  message("skipped: this machine cannot run 32-bit programs: the 32-bit driver and loader were compiled, not run")
  return()
endif()
execute_process(COMMAND ${CXX} ${flags} -fPIC -shared -fvisibility=hidden -o ${WORK}/libWispen.so ${driver}
  RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "32-bit driver build failed:\n${err}")
endif()
execute_process(COMMAND ${CXX} ${flags} -o ${WORK}/m32_check ${loader} -ldl -pthread
  RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "32-bit loader build failed:\n${err}")
endif()
execute_process(COMMAND ${WORK}/m32_check ${WORK}/libWispen.so ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
message("${out}${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "32-bit driver check failed (${rc})")
endif()
