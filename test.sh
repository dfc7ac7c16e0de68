#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test through CTest: a plain g++ build in build/.
# VELKOR_SANITIZE=1: the same with AddressSanitizer and UndefinedBehaviorSanitizer, in build-asan/.
# CI=true (what .ci/run does): the CI build in build-ci/, clang with both sanitizers and libFuzzer's coverage in
# every library; the same objects serve the tests and the fuzz programs, each of which then runs briefly; each
# test program is one CTest entry, not one a test case.
# Each stage prints its time.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
root=$PWD
# ccache keys on paths relative to the tree, so a clone in another folder hits the same cache; the sloppiness
# lets it cache compiles that use the precompiled headers. In depend mode it keys on the files the compiler
# itself lists as read, instead of running the preprocessor once more before each compile that misses.
export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=true CCACHE_SLOPPINESS=pch_defines,time_macros CCACHE_DEPEND=true

stage() {
  local name=$1 start=$SECONDS
  shift
  local rc=0
  "$@" || rc=$?
  echo "stage $name: $((SECONDS - start)) s$([ $rc -eq 0 ] || echo ", failed ($rc)")"
  return $rc
}

stage setup scripts/setup.sh
jobs=$(nproc)
build=build
opts=()
if [ "${CI:-}" = true ]; then
  build=build-ci
  export CC=clang CXX=clang++
  opts+=(-DVELKOR_FUZZ=ON -DVELKOR_TEST_PER_PROGRAM=ON)
elif [ "${VELKOR_SANITIZE:-0}" = 1 ]; then
  build=build-asan
  opts+=(-DVELKOR_SANITIZE=ON)
fi
configure() { cmake -S . -B "$build" -G Ninja "${opts[@]}" >/dev/null; }
stage configure configure
stage build cmake --build "$build" -j "$jobs"
status=0
stage tests ctest --test-dir "$build" -LE fuzz -j "$jobs" --output-on-failure --timeout 600 || status=1
if [ "${CI:-}" = true ]; then
  stage fuzz ctest --test-dir "$build" -L fuzz -j "$jobs" --output-on-failure || status=1
fi
exit $status
