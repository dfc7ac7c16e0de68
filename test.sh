#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test through CTest: a plain g++ build in build/.
# VELKOR_SANITIZE=1: the same with AddressSanitizer and UndefinedBehaviorSanitizer, in build-asan/.
# CI=true (what .ci/run does): the CI build in build-ci/, clang with both sanitizers and libFuzzer's coverage in
# every library; the same objects serve the tests and the fuzz programs, each of which then runs briefly; the tests
# of a room, label and environment are compiled as one unit and linked into one program, each program is one CTest
# entry, not one a test case, and the fuzz programs run in the same CTest run as the tests, so that both keep every
# core busy to the end.
# VELKOR_JOBS=N: the build and CTest run N jobs at a time instead of one a processor.
# Each stage prints its time and the processor time its programs took (user and system, all cores together).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
root=$PWD
# ccache keys on paths relative to the tree, so a clone in another folder hits the same cache; the sloppiness
# lets it cache compiles that use the precompiled headers. In depend mode it keys on the files the compiler
# itself lists as read, instead of running the preprocessor once more before each compile that misses.
export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=true CCACHE_SLOPPINESS=pch_defines,time_macros CCACHE_DEPEND=true
# The compilers, the linker and every program that uses the C library's allocator ask for their heap in huge pages
# (where the kernel grants them on request) and grow it 64 MB at a time: a compile otherwise takes a page fault for
# every 4 KB it first touches, which on a virtual machine costs many microseconds each (a fifth of the build's
# time). Programs built with the sanitizers have an allocator of their own and are not affected.
export GLIBC_TUNABLES=${GLIBC_TUNABLES:-glibc.malloc.hugetlb=1:glibc.malloc.top_pad=67108864}

# The processor time, in hundredths of a second, of the programs this script has run and waited for (the
# children's user and system time of /proc/PID/stat).
children_cpu() { awk -v tck="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); print int(($14 + $15) * 100 / tck) }' "/proc/$$/stat"; }

stage() {
  local name=$1 start=$SECONDS cpu
  cpu=$(children_cpu)
  shift
  local rc=0
  "$@" || rc=$?
  cpu=$(($(children_cpu) - cpu))
  echo "stage $name: $((SECONDS - start)) s, $((cpu / 100)) CPU-s$([ $rc -eq 0 ] || echo ", failed ($rc)")"
  return $rc
}

stage setup scripts/setup.sh
jobs=${VELKOR_JOBS:-$(nproc)}
build=build
opts=()
if [ "${CI:-}" = true ]; then
  build=build-ci
  export CC=clang CXX=clang++
  opts+=(-DVELKOR_FUZZ=ON -DVELKOR_TEST_PER_PROGRAM=ON -DVELKOR_TEST_GROUPS=ON)
elif [ "${VELKOR_SANITIZE:-0}" = 1 ]; then
  build=build-asan
  opts+=(-DVELKOR_SANITIZE=ON)
fi
if [ "$build" != build ]; then
  # The address checker's allocator gives freed memory back to the system every few seconds: each time a call
  # that flushes every core's address cache on this program's behalf, and the memory is then faulted in again. A
  # test run keeps its memory instead (about a tenth of the tests' processor time); what is checked does not
  # change. The shadow of a large block is still cleared by mapping it afresh: clearing it by writing costs more
  # (a thread's stack alone has a megabyte of shadow).
  export ASAN_OPTIONS=${ASAN_OPTIONS:-allocator_release_to_os_interval_ms=-1}
fi
configure() { cmake -S . -B "$build" -G Ninja "${opts[@]}" >/dev/null; }
stage configure configure
stage build cmake --build "$build" -j "$jobs"
stage tests ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 600
