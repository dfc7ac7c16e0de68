#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test through CTest.
# CI=true (or VELKOR_SANITIZE=1) builds with AddressSanitizer and UndefinedBehaviorSanitizer and also runs each
# fuzz target briefly under libFuzzer.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
scripts/setup.sh
jobs=$(nproc)
build=build
opts=()
if [ "${CI:-}" = true ] || [ "${VELKOR_SANITIZE:-0}" = 1 ]; then
  build=build-asan
  opts+=(-DVELKOR_SANITIZE=ON)
fi
cmake -S . -B "$build" -G Ninja "${opts[@]}" >/dev/null
cmake --build "$build" -j "$jobs"
status=0
if [ "${CI:-}" = true ] && command -v clang++ >/dev/null; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DVELKOR_FUZZ=ON -DVELKOR_WERROR=OFF >/dev/null
  cmake --build build-fuzz -j "$jobs" --target fuzzers
  ctest --test-dir build-fuzz -L fuzz -j "$jobs" --output-on-failure --no-tests=ignore || status=1
fi
ctest --test-dir "$build" -LE fuzz -j "$jobs" --output-on-failure --timeout 600 || status=1
exit $status
