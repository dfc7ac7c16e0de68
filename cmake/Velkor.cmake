# Helpers that keep each folder's CMakeLists.txt to a few lines. Each target is declared once, with all it holds
# and all it needs:
#
#   velkor_library(NAME [SHARED|STATIC|MODULE|INTERFACE] [TEST_ONLY] [STANDALONE]
#                  [FOR_TEST] [PUBLIC_HEADERS ...] [SOURCES ...] [TEST_SOURCES ...] [LIBS ...] [PRIVATE_LIBS ...])
#   velkor_executable(NAME [TEST_ONLY] SOURCES ... [LIBS ...])
#   velkor_test(NAME LABEL unit|sim|gui|e2e|xvfb [LONG] [OWN_PROCESS] [OWN_UNIT] SOURCES ... [LIBS ...]
#               [ENV VAR=VALUE ...])
#   velkor_benchmark(NAME SOURCES ... [LIBS ...])
#   velkor_fuzzer(NAME SOURCES ... [LIBS ...] [CORPUS dir])
#
# Headers are included by their path in the tree (#include "common/checksum.h"), but a target reaches only:
#   - every header of its own room (the folder of cmake/rooms.txt it is declared in: internal/ and testing/ too);
#   - the PUBLIC_HEADERS (files or globs, relative to the declaring folder) of the libraries it links, and of
#     what those libraries link through LIBS; PRIVATE_LIBS stay the library's own business.
# An include of anything else does not compile. LIBS are the library's public dependencies (its public headers
# include theirs), PRIVATE_LIBS what only its sources use. STANDALONE also builds NAMEStandalone, a static
# library of the same objects that links the standalone builds of its dependencies: for a plug-in that must
# carry its own copy and link none of our shared libraries. FOR_TEST also builds NAMEForTest, a test-only static
# library of the same objects and of the TEST_SOURCES (test seams) if any, linking what NAME links: the library's own
# tests reach its internals there, never through the shipped library, which exports only what its public headers
# declare.
#
# Two output folders: build/bin is the program folder of the product (programs, libraries, plug-ins, their
# data and the tools); build/tests holds the test programs, benchmarks, fuzz programs and whatever only tests
# use (TEST_ONLY modules, helper programs and libraries). Tests run with VELKOR_HOME set to build/bin, so the
# product they exercise finds its program folder; what a test needs of its own lies beside it.
#
# A helper refuses an argument it does not know: a misspelt keyword would otherwise vanish into a list.

set(VELKOR_TESTS_DIR ${PROJECT_BINARY_DIR}/tests)
# The include folders the build makes: one a library of links to its public headers, one a room of a link to the
# room itself. Each link sits at its path in the tree, so includes read the same from every folder.
set(VELKOR_INCLUDE_DIR ${PROJECT_BINARY_DIR}/include)

function(velkor_check_arguments helper name)
  if(A_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "${helper}(${name}): unknown arguments: ${A_UNPARSED_ARGUMENTS}")
  endif()
endfunction()

# The `product` target (./run.sh) builds what goes into build/bin and no test.
add_custom_target(product)

# The data files the build ships into the program folder (build/bin): each target of velkor_program_files writes
# its list of them (FILES: "SOURCE|PLACE[|MODE]", a source folder standing for every file under it; see
# program_files.cmake) into program_files/<target>.txt and, at every build, puts them into the program folder by
# one rule: a file is written when it is missing or still what the build last wrote there (a copy of which is kept
# in program_files/written/), never over a file changed in the program folder. Files made at build time are made in
# VELKOR_PROGRAM_STAGE first (DEPENDS names them); MAKE_DIRS are folders of the program folder to make.
set(VELKOR_PROGRAM_FILES_DIR ${PROJECT_BINARY_DIR}/program_files)
set(VELKOR_PROGRAM_STAGE ${VELKOR_PROGRAM_FILES_DIR}/made)
function(velkor_program_files target)
  cmake_parse_arguments(A "" "" "FILES;DEPENDS;MAKE_DIRS" ${ARGN})
  velkor_check_arguments(velkor_program_files ${target})
  set(manifest ${VELKOR_PROGRAM_FILES_DIR}/${target}.txt)
  string(JOIN "\n" text ${A_FILES})
  file(CONFIGURE OUTPUT ${manifest} CONTENT "${text}\n" @ONLY)
  set(make_dirs)
  foreach(dir ${A_MAKE_DIRS})
    list(APPEND make_dirs COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${dir})
  endforeach()
  add_custom_target(${target} ALL
    ${make_dirs}
    COMMAND ${CMAKE_COMMAND} -DMANIFEST=${manifest} -DFOLDER=${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
            -DRECORD=${VELKOR_PROGRAM_FILES_DIR}/written -P ${PROJECT_SOURCE_DIR}/cmake/program_files.cmake
    DEPENDS ${A_DEPENDS} ${PROJECT_SOURCE_DIR}/cmake/program_files.cmake
    VERBATIM)
  set_property(GLOBAL APPEND PROPERTY VELKOR_PRODUCT_TARGETS ${target})
endfunction()

# Test programs and what only tests use go to build/tests; they find the product's libraries in build/bin.
function(velkor_test_output target)
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${VELKOR_TESTS_DIR}
    LIBRARY_OUTPUT_DIRECTORY ${VELKOR_TESTS_DIR}
    BUILD_RPATH "$ORIGIN;$ORIGIN/../bin")
endfunction()

include(GoogleTest)
find_package(GTest REQUIRED)

function(velkor_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # -Wno-subobject-linkage: in the batched build (below) each source is included by its batch's file, and g++
    # then takes a class of the source's anonymous namespace, such as a test fixture, for one of a header's.
    target_compile_options(${target} PRIVATE -Wshadow=local -Wno-subobject-linkage)
  else()
    # The window classes give each control a Create with the arguments that control needs and hide the base
    # class's on purpose; g++'s -Wall does not warn of that either.
    target_compile_options(${target} PRIVATE -Wno-overloaded-virtual)
  endif()
  if(VELKOR_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      # These two report false positives under -O2 with the sanitizers on.
      target_compile_options(${target} PRIVATE -Wno-error=maybe-uninitialized -Wno-error=stringop-overflow)
      # g++ 12 at -O3 (Release) sees an overlapping copy in "text" + std::string, a known false positive of
      # that release; the sanitizers check every real copy for overlap.
      if(CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12 AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        target_compile_options(${target} PRIVATE -Wno-restrict)
      endif()
    endif()
  endif()
endfunction()

# The room of the folder being declared (the longest folder of cmake/rooms.txt that holds it: a bench/ or e2e/
# folder belongs to its room; the folder itself if none does, "" at the top).
function(velkor_current_room out)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(room "")
  foreach(candidate ${VELKOR_ROOMS})
    string(LENGTH "${candidate}" length)
    string(LENGTH "${room}" best)
    if((rel STREQUAL candidate OR rel MATCHES "^${candidate}/") AND length GREATER best)
      set(room ${candidate})
    endif()
  endforeach()
  if(room STREQUAL "")
    set(room "${rel}")
  endif()
  set(${out} "${room}" PARENT_SCOPE)
endfunction()

# The headers of the declaring room, for that room's own targets.
function(velkor_folder_headers target)
  velkor_current_room(rel)
  if(rel STREQUAL "")
    return()
  endif()
  string(REPLACE "/" "." key "${rel}")
  set(dir ${VELKOR_INCLUDE_DIR}/folder.${key})
  if(NOT IS_SYMLINK ${dir}/${rel})
    get_filename_component(parent ${dir}/${rel} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${rel} ${dir}/${rel} SYMBOLIC)
  endif()
  target_include_directories(${target} PRIVATE ${dir})
endfunction()

# A library's public headers, for whoever links it.
function(velkor_public_headers target scope)
  set(dir ${VELKOR_INCLUDE_DIR}/${target})
  # Made afresh at each configure: a header taken off the list must stop being reachable.
  file(REMOVE_RECURSE ${dir})
  file(MAKE_DIRECTORY ${dir})
  foreach(pattern ${ARGN})
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${pattern})
    if(NOT headers)
      message(FATAL_ERROR "velkor_library(${target}): PUBLIC_HEADERS ${pattern} names no file")
    endif()
    foreach(header ${headers})
      file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${header})
      get_filename_component(parent ${dir}/${rel} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      file(CREATE_LINK ${header} ${dir}/${rel} SYMBOLIC)
    endforeach()
  endforeach()
  target_include_directories(${target} ${scope} ${dir})
endfunction()

function(velkor_common target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    return()
  endif()
  velkor_folder_headers(${target})
  velkor_warnings(${target})
  # Every build (the developer's, the sanitizer builds and CI) compiles each target's files a few at a time as one:
  # the headers they share are read once, which halves the build. Names private to a file must therefore differ
  # within its target, and a clash shows in whichever build it is made.
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON)
endfunction()

function(velkor_library name)
  cmake_parse_arguments(A "SHARED;STATIC;MODULE;INTERFACE;TEST_ONLY;STANDALONE;FOR_TEST" ""
    "PUBLIC_HEADERS;SOURCES;TEST_SOURCES;LIBS;PRIVATE_LIBS" ${ARGN})
  velkor_check_arguments(velkor_library ${name})
  if(A_INTERFACE)
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${A_LIBS})
    velkor_public_headers(${name} INTERFACE ${A_PUBLIC_HEADERS})
    return()
  endif()
  set(kind SHARED)
  if(A_STATIC)
    set(kind STATIC)
  elseif(A_MODULE)
    set(kind MODULE)
  endif()
  if(A_TEST_SOURCES AND NOT A_FOR_TEST)
    message(FATAL_ERROR "velkor_library(${name}): TEST_SOURCES go into the FOR_TEST build")
  endif()
  if(A_STANDALONE OR A_FOR_TEST)
    # One compile serves both builds.
    add_library(${name}Objects OBJECT ${A_SOURCES})
    target_link_libraries(${name}Objects PUBLIC ${A_LIBS} PRIVATE ${A_PRIVATE_LIBS})
    velkor_public_headers(${name}Objects PUBLIC ${A_PUBLIC_HEADERS})
    velkor_common(${name}Objects)
    add_library(${name} ${kind} $<TARGET_OBJECTS:${name}Objects>)
    target_include_directories(${name} INTERFACE ${VELKOR_INCLUDE_DIR}/${name}Objects)
  endif()
  if(A_FOR_TEST)
    add_library(${name}ForTest STATIC $<TARGET_OBJECTS:${name}Objects> ${A_TEST_SOURCES})
    target_link_libraries(${name}ForTest PUBLIC ${A_LIBS} ${A_PRIVATE_LIBS})
    target_include_directories(${name}ForTest INTERFACE ${VELKOR_INCLUDE_DIR}/${name}Objects)
    velkor_common(${name}ForTest)
    velkor_test_output(${name}ForTest)
    velkor_test_support_code(${name}ForTest)
    velkor_use_pch(${name}ForTest)
  endif()
  if(A_STANDALONE)
    add_library(${name}Standalone STATIC $<TARGET_OBJECTS:${name}Objects>)
    set(standalone_libs)
    foreach(lib ${A_LIBS} ${A_PRIVATE_LIBS})
      if(TARGET ${lib}Standalone)
        list(APPEND standalone_libs ${lib}Standalone)
      else()
        list(APPEND standalone_libs ${lib})
      endif()
    endforeach()
    target_link_libraries(${name}Standalone PUBLIC ${standalone_libs})
    target_include_directories(${name}Standalone INTERFACE ${VELKOR_INCLUDE_DIR}/${name}Objects)
  endif()
  if(NOT A_STANDALONE AND NOT A_FOR_TEST)
    add_library(${name} ${kind} ${A_SOURCES})
    velkor_public_headers(${name} PUBLIC ${A_PUBLIC_HEADERS})
  endif()
  target_link_libraries(${name} PUBLIC ${A_LIBS} PRIVATE ${A_PRIVATE_LIBS})
  if(A_TEST_ONLY)
    velkor_test_output(${name})
    foreach(target ${name} ${name}Objects)
      if(TARGET ${target})
        velkor_test_support_code(${target})
      endif()
    endforeach()
  else()
    set_property(GLOBAL APPEND PROPERTY VELKOR_PRODUCT_TARGETS ${name})
    # A product library hides what its public headers do not put between its export macros (NAME_export.h of
    # its room); a static one too, so that what it lends a shared library stays inside that library.
    foreach(target ${name} ${name}Objects)
      if(TARGET ${target})
        set_target_properties(${target} PROPERTIES C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden
          VISIBILITY_INLINES_HIDDEN ON)
      endif()
    endforeach()
  endif()
  velkor_common(${name})
  if(A_STANDALONE OR A_FOR_TEST)
    velkor_use_pch(${name}Objects)
  else()
    velkor_use_pch(${name})
  endif()
  foreach(target ${name} ${name}ForTest ${name}Standalone)
    if(TARGET ${target})
      velkor_note_pic_users(${target})
    endif()
  endforeach()
  if(VELKOR_FUZZ)
    # CI compiles each library's files as one unit: the inline functions and templates its files share are then
    # compiled once for the library, not once for each batch of files (a sixth of a large library's compile). A
    # room whose files keep private names that clash sets the library's UNITY_BUILD_BATCH_SIZE back to a few.
    foreach(target ${name} ${name}Objects)
      if(TARGET ${target})
        set_target_properties(${target} PROPERTIES UNITY_BUILD_BATCH_SIZE 0)
      endif()
    endforeach()
  endif()
endfunction()

# Test code in the CI build: a test program spends its time in the libraries it tests, which keep -O1, both
# sanitizers and the coverage counters the fuzz programs need. Its own code compiles in a third of the time at -O0
# with AddressSanitizer alone (every block of memory it hands the libraries is still watched; what the undefined
# behaviour checks are for is the libraries' arithmetic and pointers). Benchmarks are built there only to keep
# them building (they are measured in a plain build), so theirs is compiled so too.
function(velkor_test_code target)
  set_target_properties(${target} PROPERTIES VELKOR_TEST_CODE ON)
  if(VELKOR_FUZZ)
    target_compile_options(${target} PRIVATE -O0 -fno-sanitize=fuzzer-no-link -fno-sanitize=undefined)
  endif()
endfunction()

# What only tests use (fixtures, fakes, stand-ins of outside libraries and plug-ins, the test kits) is test code
# too: AddressSanitizer alone and no coverage counters, which halves its compile. It keeps -O1, since the tests
# spend much of their time in it (the simulated printer's kit, the sheet comparison); one they spend next to no
# time in is compiled unoptimised as well, by velkor_test_code after its declaration.
function(velkor_test_support_code target)
  set_target_properties(${target} PROPERTIES VELKOR_TEST_SUPPORT ON)
  if(VELKOR_FUZZ)
    target_compile_options(${target} PRIVATE -fno-sanitize=fuzzer-no-link -fno-sanitize=undefined)
  endif()
endfunction()

function(velkor_executable name)
  cmake_parse_arguments(A "TEST_ONLY" "" "SOURCES;LIBS" ${ARGN})
  velkor_check_arguments(velkor_executable ${name})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  velkor_common(${name})
  if(A_TEST_ONLY)
    velkor_test_output(${name})
    velkor_test_code(${name})
  else()
    set_property(GLOBAL APPEND PROPERTY VELKOR_PRODUCT_TARGETS ${name})
  endif()
  velkor_use_pch(${name})
endfunction()

# With clang, the headers most files read are precompiled once for each kind of code and every target of that
# kind reuses the result: GoogleTest's and the standard library's for the tests (a test's compile takes a
# tenth less), the standard library's for the rest (a library's compile takes four tenths less: its templates
# are instantiated once). A precompiled header serves only compiles of the same optimisation and of the same
# position-independence, of the same default visibility and of the same checks, so there is one for each kind:
# the product's libraries and programs, what only tests use, and test code, which CI compiles without
# optimisation. ccache caches such compiles only with
# CCACHE_SLOPPINESS=pch_defines,time_macros, which test.sh sets. g++ builds without: each header is still included
# where it is used, which the developer's build checks.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  option(VELKOR_PCH "Precompile the headers most files read once for each kind of code" ON)
else()
  option(VELKOR_PCH "Precompile the headers most files read once for each kind of code" OFF)
endif()
# CI also links the tests of one room, label and environment into one program: each test program costs a link
# and, when run, a process start under the sanitizers, whatever its size. Each test is then an object library of
# its own under its name, so what a room's file says of it (definitions, dependencies) applies as before. A test
# stays a program alone when it is LONG, or OWN_PROCESS (it sets up what a process makes once, such as the
# process's simulated board from its scenario file, or must not link what the others link), or when the room gives
# its program link options or a search path of its own. The tests of a program are compiled as one unit too
# (velkor_compile_test_units). A name that two tests of a group both define (a test case, a helper, even one private
# to its file) fails the compile, the link or the run there, so the tests of a room keep their names apart; a test
# whose file's private names clash with another's of its program is declared OWN_UNIT and compiled apart.
option(VELKOR_TEST_GROUPS "With VELKOR_TEST_PER_PROGRAM: one program per room, label and environment" OFF)

set(VELKOR_PCH_STD <algorithm> <array> <atomic> <chrono> <cmath> <condition_variable> <cstdint> <cstdio> <cstdlib>
  <cstring> <deque> <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional> <set> <sstream> <string>
  <thread> <vector>)

# The target that makes the precompiled header of one kind of code: OBJECT (a library's, position-independent)
# or EXECUTABLE (a program's); PRODUCT (hidden by default), TEST_SUPPORT or TEST_CODE; the headers follow.
function(velkor_pch_host name kind code)
  if(kind STREQUAL "OBJECT")
    add_library(${name} OBJECT ${PROJECT_BINARY_DIR}/velkor_pch.cpp)
  else()
    add_executable(${name} ${PROJECT_BINARY_DIR}/velkor_pch.cpp)
  endif()
  velkor_common(${name})
  velkor_test_output(${name})
  if(code STREQUAL "TEST_CODE")
    velkor_test_code(${name})
  elseif(code STREQUAL "TEST_SUPPORT")
    velkor_test_support_code(${name})
  elseif(kind STREQUAL "OBJECT")
    set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  endif()
  target_precompile_headers(${name} PRIVATE ${ARGN})
  target_compile_options(${name} PRIVATE -Xclang -fno-pch-timestamp)
endfunction()

if(VELKOR_PCH)
  file(WRITE ${PROJECT_BINARY_DIR}/velkor_pch.cpp "int main() { return 0; }\n")
  if(VELKOR_TEST_PER_PROGRAM AND VELKOR_TEST_GROUPS)
    # The tests are object libraries then, compiled as position-independent code: so is their header.
    velkor_pch_host(velkor_gtest_pch OBJECT TEST_CODE <gtest/gtest.h> <gmock/gmock.h> ${VELKOR_PCH_STD})
  else()
    velkor_pch_host(velkor_gtest_pch EXECUTABLE TEST_CODE <gtest/gtest.h> <gmock/gmock.h> ${VELKOR_PCH_STD})
  endif()
  target_link_libraries(velkor_gtest_pch PRIVATE GTest::gtest GTest::gmock)
  velkor_pch_host(velkor_pch_library OBJECT PRODUCT ${VELKOR_PCH_STD})
  velkor_pch_host(velkor_pch_test_library OBJECT TEST_SUPPORT ${VELKOR_PCH_STD})
  velkor_pch_host(velkor_pch_program EXECUTABLE PRODUCT ${VELKOR_PCH_STD})
  velkor_pch_host(velkor_pch_test_program EXECUTABLE TEST_CODE ${VELKOR_PCH_STD})
endif()

# Adds TARGET to the global list LIST, whose FUNCTION runs once the top folder has been read (every room then).
function(velkor_after_rooms list function target)
  get_property(targets GLOBAL PROPERTY ${list})
  if(NOT targets)
    cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL ${function})
  endif()
  set_property(GLOBAL APPEND PROPERTY ${list} ${target})
endfunction()

# The objects of the build, for the callers check of scripts/check_tree.sh: build/objects.txt lists each object file
# a target compiles, "product PATH" for those of the product's libraries and programs (VELKOR_PRODUCT_TARGETS and
# their object libraries), "other PATH" for the rest (tests, test helpers, benchmarks, fuzz programs). Written at
# generate time, once every room has declared its targets and the test programs are made (the last deferred call).
function(velkor_write_object_list)
  set(product)
  get_property(product_targets GLOBAL PROPERTY VELKOR_PRODUCT_TARGETS)
  foreach(target ${product_targets})
    foreach(candidate ${target} ${target}Objects)
      if(TARGET ${candidate})
        list(APPEND product ${candidate})
      endif()
    endforeach()
  endforeach()
  set(lines)
  set(dirs ${PROJECT_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      if(NOT type MATCHES "^(OBJECT_LIBRARY|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$")
        continue()
      endif()
      set(kind other)
      if(target IN_LIST product)
        set(kind product)
      endif()
      list(APPEND lines "$<$<BOOL:$<TARGET_OBJECTS:${target}>>:${kind} $<JOIN:$<TARGET_OBJECTS:${target}>,\n${kind} >\n>")
    endforeach()
  endwhile()
  string(JOIN "" content ${lines})
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/objects.txt CONTENT "${content}")
endfunction()

# A target that compiles sources takes the precompiled header of its kind (tests take GoogleTest's), once every
# room has declared its targets: a target whose room gives it a precompiled header of its own keeps that one.
function(velkor_use_pch target)
  if(NOT VELKOR_PCH)
    return()
  endif()
  velkor_after_rooms(VELKOR_PCH_TARGETS velkor_apply_pch ${target})
endfunction()

# Sets out to ON when what a target links, itself or through what that links for its users, asks the target's files
# to be compiled as position-independent code (-fPIC), as Qt does: a library's test-only static build passes on
# everything it links, Qt included. Qt's targets are known by name only in the rooms that find it, so each library
# of ours notes this for its users when its room declares it (VELKOR_PIC_USERS, velkor_note_pic_users).
function(velkor_links_pic libs out)
  set(found OFF)
  set(seen)
  set(queue ${libs})
  while(queue)
    list(POP_FRONT queue lib)
    # What a library links for its own link alone ($<LINK_ONLY:...>) gives its users no compile options.
    if(lib MATCHES "^\\$<" OR NOT TARGET ${lib} OR lib IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${lib})
    get_target_property(noted ${lib} VELKOR_PIC_USERS)
    get_target_property(options ${lib} INTERFACE_COMPILE_OPTIONS)
    if(noted OR "${options}" MATCHES "(^|;)-fPIC($|;)")
      set(found ON)
      break()
    endif()
    get_target_property(next ${lib} INTERFACE_LINK_LIBRARIES)
    if(next)
      list(APPEND queue ${next})
    endif()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(velkor_note_pic_users target)
  get_target_property(libs ${target} INTERFACE_LINK_LIBRARIES)
  if(libs)
    velkor_links_pic("${libs}" pic)
    set_target_properties(${target} PROPERTIES VELKOR_PIC_USERS ${pic})
  endif()
endfunction()

# ON in out when a program's files are compiled as position-independent code although a program's are not: a
# precompiled header serves only compiles of the same position-independence, and the programs' are made without.
function(velkor_program_compiled_pic target out)
  get_target_property(libs ${target} LINK_LIBRARIES)
  set(pic OFF)
  if(libs)
    velkor_links_pic("${libs}" pic)
  endif()
  set(${out} ${pic} PARENT_SCOPE)
endfunction()

function(velkor_apply_pch)
  get_property(targets GLOBAL PROPERTY VELKOR_PCH_TARGETS)
  foreach(target ${targets})
    get_target_property(own ${target} PRECOMPILE_HEADERS)
    if(own)
      continue()
    endif()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      velkor_program_compiled_pic(${target} pic)
      if(pic)
        continue() # it reads its headers itself
      endif()
    endif()
    get_target_property(test_code ${target} VELKOR_TEST_CODE)
    get_target_property(test_support ${target} VELKOR_TEST_SUPPORT)
    if(type STREQUAL "EXECUTABLE" AND test_code)
      set(host velkor_pch_test_program)
    elseif(type STREQUAL "EXECUTABLE")
      set(host velkor_pch_program)
    elseif(test_code)
      # A library compiled as test code has no precompiled header of its kind: it reads its headers itself.
      continue()
    elseif(test_support)
      set(host velkor_pch_test_library)
    else()
      set(host velkor_pch_library)
    endif()
    target_precompile_headers(${target} REUSE_FROM ${host})
  endforeach()
endfunction()

# A test program reuses GoogleTest's precompiled header, made for programs, unless its files are compiled as
# position-independent code (velkor_program_compiled_pic): it then reads its headers itself.
function(velkor_apply_gtest_pch)
  get_property(targets GLOBAL PROPERTY VELKOR_GTEST_PCH_TARGETS)
  foreach(target ${targets})
    velkor_program_compiled_pic(${target} pic)
    if(NOT pic)
      target_precompile_headers(${target} REUSE_FROM velkor_gtest_pch)
    endif()
  endforeach()
endfunction()

# CTest runs each test case as a process of its own, so that a failure names its case; with the sanitizers a
# process takes a good part of a second to start, which over a thousand cases is a good part of CI's time. CI
# therefore runs each test program as one entry (GoogleTest still names every failing case in the output). The
# programs marked LONG start first, so that none of them is left to run alone at the end.
option(VELKOR_TEST_PER_PROGRAM "One CTest entry per test program instead of one per test case" OFF)

# Every test program runs through cmake/private_xdg.sh, which gives each run fresh XDG folders (configuration,
# data, cache, runtime), a home folder of its own in build/test-homes and no session bus of the user's: CTest (and
# the test discovery) put the target's emulator before the program.
function(velkor_private_folders target)
  set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR
    "${PROJECT_SOURCE_DIR}/cmake/private_xdg.sh;--homes;${PROJECT_BINARY_DIR}/test-homes")
endfunction()

function(velkor_test name)
  cmake_parse_arguments(A "LONG;OWN_PROCESS;OWN_UNIT" "LABEL" "SOURCES;LIBS;ENV" ${ARGN})
  velkor_check_arguments(velkor_test ${name})
  # xvfb: a real program started on an X server of the test's own (platform/ui/testing/README_xvfb.md).
  if(NOT A_LABEL MATCHES "^(unit|sim|gui|e2e|xvfb)$")
    message(FATAL_ERROR "velkor_test(${name}): LABEL must be unit, sim, gui, e2e or xvfb")
  endif()
  set(grouped OFF)
  if(VELKOR_TEST_PER_PROGRAM AND VELKOR_TEST_GROUPS)
    set(grouped ON)
    add_library(${name} OBJECT ${A_SOURCES})
    # What the test links, as a target of its own: the unit that compiles it with the others of its program
    # (below) is made in the top folder, where the outside libraries its room found are not known by name.
    add_library(${name}_links INTERFACE)
    target_link_libraries(${name}_links INTERFACE ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_link_libraries(${name} PRIVATE ${name}_links)
  else()
    add_executable(${name} ${A_SOURCES})
    target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  endif()
  velkor_common(${name})
  velkor_test_output(${name})
  velkor_test_code(${name})
  velkor_private_folders(${name})
  if(VELKOR_PCH AND grouped)
    target_precompile_headers(${name} REUSE_FROM velkor_gtest_pch)
  elseif(VELKOR_PCH)
    # A test program takes GoogleTest's header once every room has said what it links (velkor_apply_gtest_pch).
    velkor_after_rooms(VELKOR_GTEST_PCH_TARGETS velkor_apply_gtest_pch ${name})
  endif()
  set(env "VELKOR_HOME=${PROJECT_BINARY_DIR}/bin" "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp"
          "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1" ${A_ENV})
  if(A_LABEL STREQUAL "gui")
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  if(grouped)
    velkor_current_room(room)
    string(MAKE_C_IDENTIFIER "${room}_${A_LABEL}" group)
    if(A_ENV)
      string(MD5 digest "${A_ENV}")
      string(SUBSTRING ${digest} 0 8 digest)
      string(APPEND group "_${digest}")
    endif()
    if(A_LONG OR A_OWN_PROCESS)
      set(group ${name})
    endif()
    set_target_properties(${name} PROPERTIES VELKOR_TEST_GROUP ${group} VELKOR_TEST_LABEL ${A_LABEL}
      VELKOR_TEST_LONG "${A_LONG}" VELKOR_TEST_OWN_UNIT "${A_OWN_UNIT}")
    set_property(TARGET ${name} PROPERTY VELKOR_TEST_ENV "${env}")
    # What the build gives every program; a room that adds to it gives the test a program of its own.
    get_target_property(options ${name} LINK_OPTIONS)
    get_target_property(rpath ${name} BUILD_RPATH)
    set_property(TARGET ${name} PROPERTY VELKOR_TEST_LINK "${options}|${rpath}")
    # The programs are made once every room has declared its tests and said what it adds to them.
    velkor_after_rooms(VELKOR_GROUPED_TESTS velkor_link_test_groups ${name})
    return()
  endif()
  if(VELKOR_TEST_PER_PROGRAM)
    set(cost 0)
    if(A_LONG)
      set(cost 1000)
    endif()
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS ${A_LABEL} TIMEOUT 900 COST ${cost} ENVIRONMENT "${env}")
    return()
  endif()
  # Programs built from one source with different environments (a screen size each) have test cases of the same
  # names: their entries carry the program's name, or the environment one sets would be set on the other's too.
  set(prefix)
  if(A_ENV)
    set(prefix TEST_PREFIX "${name}:")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 ${prefix}
    PROPERTIES LABELS ${A_LABEL} TIMEOUT 300)
  # The discovery step passes only the first entry of a list-valued property on, so ENVIRONMENT is set by a
  # script that CTest runs after the discovered tests exist.
  set(env_script "${CMAKE_CURRENT_BINARY_DIR}/${name}_env.cmake")
  file(WRITE "${env_script}"
    "foreach(t IN LISTS ${name}_TESTS)\n  set_tests_properties(\"\${t}\" PROPERTIES ENVIRONMENT \"${env}\")\nendforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${env_script}")
endfunction()

# The tests of one program are compiled together, as one unit: what their files read and instantiate alike
# (GoogleTest, the standard library, the room's headers) is then compiled once instead of once a test, which takes
# the tests' compile to a fraction. Tests join the first unit of their program whose definitions and options agree
# with theirs; a test declared OWN_UNIT (its file's private names clash with another's of its program) or one that
# agrees with no unit starts a unit of its own. The tests' own object libraries then stay out of the build.
function(velkor_compile_test_units program)
  set(units)
  foreach(test ${ARGN})
    get_target_property(defs ${test} COMPILE_DEFINITIONS)
    get_target_property(options ${test} COMPILE_OPTIONS)
    get_target_property(own ${test} VELKOR_TEST_OWN_UNIT)
    if(NOT defs)
      set(defs)
    endif()
    set(chosen "")
    if(NOT own)
      foreach(unit ${units})
        if(NOT "${options}" STREQUAL "${options_${unit}}" OR own_${unit})
          continue()
        endif()
        set(agrees ON)
        foreach(def ${defs})
          string(REGEX REPLACE "=.*" "" def_name "${def}")
          foreach(other ${defs_${unit}})
            string(REGEX REPLACE "=.*" "" other_name "${other}")
            if(def_name STREQUAL other_name AND NOT def STREQUAL other)
              set(agrees OFF)
            endif()
          endforeach()
        endforeach()
        if(agrees)
          set(chosen ${unit})
          break()
        endif()
      endforeach()
    endif()
    if(chosen STREQUAL "")
      list(LENGTH units index)
      set(chosen ${program}_unit${index})
      list(APPEND units ${chosen})
      set(options_${chosen} "${options}")
      set(own_${chosen} "${own}")
      set(defs_${chosen})
      set(tests_${chosen})
    endif()
    list(APPEND defs_${chosen} ${defs})
    list(APPEND tests_${chosen} ${test})
  endforeach()
  foreach(unit ${units})
    list(LENGTH tests_${unit} size)
    if(size EQUAL 1)
      target_link_libraries(${program}_program PRIVATE ${tests_${unit}})
      continue()
    endif()
    add_library(${unit} OBJECT)
    foreach(test ${tests_${unit}})
      get_target_property(dir ${test} SOURCE_DIR)
      get_target_property(bin ${test} BINARY_DIR)
      get_target_property(sources ${test} SOURCES)
      foreach(source ${sources})
        if(NOT IS_ABSOLUTE ${source})
          if(EXISTS ${dir}/${source})
            set(source ${dir}/${source})
          else()
            set(source ${bin}/${source})
          endif()
        endif()
        target_sources(${unit} PRIVATE ${source})
      endforeach()
      foreach(property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS)
        get_target_property(values ${test} ${property})
        if(values)
          set_property(TARGET ${unit} APPEND PROPERTY ${property} ${values})
        endif()
      endforeach()
      get_target_property(libs ${test} LINK_LIBRARIES)
      target_link_libraries(${unit} PRIVATE ${libs})
      get_target_property(deps ${test} MANUALLY_ADDED_DEPENDENCIES)
      if(deps)
        add_dependencies(${unit} ${deps})
      endif()
      set_target_properties(${test} PROPERTIES EXCLUDE_FROM_ALL ON)
    endforeach()
    set_target_properties(${unit} PROPERTIES COMPILE_OPTIONS "${options_${unit}}" UNITY_BUILD ON
      UNITY_BUILD_BATCH_SIZE 0 VELKOR_TEST_CODE ON)
    if(VELKOR_PCH)
      target_precompile_headers(${unit} REUSE_FROM velkor_gtest_pch)
    endif()
    target_link_libraries(${program}_program PRIVATE ${unit})
  endforeach()
endfunction()

# The grouped tests' programs (see VELKOR_TEST_GROUPS): one a group, named ROOM_LABEL_tests, or the test's own
# name for a test alone; each is one CTest entry of the same name.
function(velkor_link_test_groups)
  get_property(tests GLOBAL PROPERTY VELKOR_GROUPED_TESTS)
  set(groups)
  foreach(test ${tests})
    get_target_property(group ${test} VELKOR_TEST_GROUP)
    get_target_property(options ${test} LINK_OPTIONS)
    get_target_property(rpath ${test} BUILD_RPATH)
    get_target_property(declared ${test} VELKOR_TEST_LINK)
    if(NOT "${options}|${rpath}" STREQUAL declared)
      set(group ${test})
    endif()
    list(APPEND groups ${group})
    list(APPEND members_${group} ${test})
  endforeach()
  list(REMOVE_DUPLICATES groups)
  foreach(group ${groups})
    set(members ${members_${group}})
    list(GET members 0 first)
    list(LENGTH members count)
    if(count EQUAL 1)
      set(program ${first})
    else()
      set(program ${group}_tests)
    endif()
    add_executable(${program}_program)
    set_target_properties(${program}_program PROPERTIES OUTPUT_NAME ${program} LINKER_LANGUAGE CXX)
    if(count EQUAL 1)
      target_link_libraries(${program}_program PRIVATE ${members})
    else()
      velkor_compile_test_units(${program} ${members})
    endif()
    velkor_test_output(${program}_program)
    velkor_private_folders(${program}_program)
    if(count EQUAL 1)
      foreach(property LINK_OPTIONS BUILD_RPATH)
        get_target_property(value ${first} ${property})
        set_property(TARGET ${program}_program PROPERTY ${property} "${value}")
      endforeach()
    endif()
    set(cost 0)
    get_target_property(long ${first} VELKOR_TEST_LONG)
    if(long)
      set(cost 1000)
    endif()
    get_target_property(label ${first} VELKOR_TEST_LABEL)
    get_target_property(env ${first} VELKOR_TEST_ENV)
    add_test(NAME ${program} COMMAND ${program}_program)
    set_tests_properties(${program} PROPERTIES LABELS ${label} TIMEOUT 900 COST ${cost} ENVIRONMENT "${env}")
  endforeach()
endfunction()

find_package(benchmark QUIET)
add_custom_target(benchmarks)
function(velkor_benchmark name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  velkor_check_arguments(velkor_benchmark ${name})
  if(NOT benchmark_FOUND)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark benchmark::benchmark_main)
  velkor_common(${name})
  velkor_test_output(${name})
  velkor_test_code(${name})
  velkor_use_pch(${name})
  add_dependencies(benchmarks ${name})
endfunction()

# A fuzz target is one LLVMFuzzerTestOneInput. All of them are linked into one program, velkor_fuzz, which costs one
# link instead of one a target: each target's file is compiled apart (an object library under the target's name,
# so that what its room says of it applies as before) with its entry renamed, and the program runs the target it
# is started as. Each target's name is a link to the program in build/tests, so `build/tests/NAME ...` runs NAME.
# With VELKOR_FUZZ (clang) the program is a libFuzzer binary and CI runs each target for VELKOR_FUZZ_SECONDS over
# its seed corpus (the libraries it calls carry the coverage counters too: see the top CMakeLists.txt); otherwise
# it is linked with a small driver that replays the corpus once, so the seeds stay a regression test in every
# build.
add_custom_target(fuzzers)
function(velkor_fuzzer name)
  cmake_parse_arguments(A "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  velkor_check_arguments(velkor_fuzzer ${name})
  if(NOT A_CORPUS)
    message(FATAL_ERROR "velkor_fuzzer(${name}): CORPUS names the folder of seed inputs")
  endif()
  add_library(${name} OBJECT ${A_SOURCES})
  target_link_libraries(${name} PUBLIC ${A_LIBS})
  target_compile_definitions(${name} PRIVATE LLVMFuzzerTestOneInput=VelkorFuzz_${name})
  # Nothing outside the program calls a target: hidden, like the libraries, whose precompiled header it shares.
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  velkor_common(${name})
  velkor_use_pch(${name})
  # A target that reaches a library's internals through its test-only static build (NAMEForTest) is a program of
  # its own: the fuzz program also links the shared library, and the two would define the same names twice.
  set(own OFF)
  foreach(lib ${A_LIBS})
    if(lib MATCHES "ForTest$")
      set(own ON)
    endif()
  endforeach()
  file(MAKE_DIRECTORY ${VELKOR_TESTS_DIR})
  if(own)
    velkor_fuzz_program(${name}_program ${name})
    set_target_properties(${name}_program PROPERTIES OUTPUT_NAME ${name})
  else()
    velkor_after_rooms(VELKOR_FUZZ_TARGETS velkor_link_fuzz_program ${name})
    file(CREATE_LINK velkor_fuzz ${VELKOR_TESTS_DIR}/${name} SYMBOLIC)
  endif()
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/${A_CORPUS})
  if(VELKOR_FUZZ)
    # libFuzzer writes what it finds into the first corpus folder: a scratch one in the build tree, so the
    # seeds in the source tree stay as they are.
    set(scratch ${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus)
    file(MAKE_DIRECTORY ${scratch})
    # -timeout: an input that hangs is a finding, reported with its artifact, not a CI run that never ends.
    add_test(NAME ${name} COMMAND ${VELKOR_TESTS_DIR}/${name} -max_total_time=${VELKOR_FUZZ_SECONDS}
      -rss_limit_mb=2048 -timeout=10 -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/${name}- ${scratch} ${corpus})
    set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 600)
  else()
    add_test(NAME ${name} COMMAND ${VELKOR_TESTS_DIR}/${name} ${corpus})
    set_tests_properties(${name} PROPERTIES LABELS unit)
  endif()
endfunction()

# A fuzz program of the targets given: the table of targets by name, made by the build, and the part that picks one.
function(velkor_fuzz_program program)
  set(declarations "")
  set(entries "")
  foreach(target ${ARGN})
    string(APPEND declarations "extern \"C\" int VelkorFuzz_${target}(const uint8_t* data, size_t size);\n")
    string(APPEND entries "    {\"${target}\", VelkorFuzz_${target}},\n")
  endforeach()
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/${program}_targets.cpp CONTENT
    "// The fuzz targets of ${program}, made by the build (cmake/Velkor.cmake).\n#include <cstddef>\n#include <cstdint>\n\n#include \"fuzz_targets.h\"\n\n${declarations}\nconst FuzzTarget kFuzzTargets[] = {\n${entries}};\nconst size_t kFuzzTargetCount = sizeof kFuzzTargets / sizeof kFuzzTargets[0];\n")
  add_executable(${program} ${PROJECT_BINARY_DIR}/${program}_targets.cpp ${PROJECT_SOURCE_DIR}/cmake/fuzz_targets.cpp)
  target_include_directories(${program} PRIVATE ${PROJECT_SOURCE_DIR}/cmake)
  target_link_libraries(${program} PRIVATE ${ARGN})
  velkor_warnings(${program})
  velkor_test_output(${program})
  add_dependencies(fuzzers ${program})
  if(VELKOR_FUZZ)
    target_link_options(${program} PRIVATE -fsanitize=fuzzer)
  else()
    target_sources(${program} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/fuzz_replay.cpp)
  endif()
endfunction()

# The fuzz program of every other target (see velkor_fuzzer), once every room has declared its targets.
function(velkor_link_fuzz_program)
  get_property(targets GLOBAL PROPERTY VELKOR_FUZZ_TARGETS)
  velkor_fuzz_program(velkor_fuzz ${targets})
endfunction()
