#!/usr/bin/env bash
# Builds the tree with ThreadSanitizer (clang) in build-tsan/ and runs the unit, sim and e2e tests under it; any data
# race or lock-order inversion fails the run. Run by hand (CI does not run it: a third full build would more
# than double CI's time). Each test program runs with folders of its own and its private bus daemons end with it
# (cmake/private_xdg.sh, platform/bus/testing/private_bus.h), so nothing stays running after the run.
# VELKOR_JOBS sets the build's and the tests' parallel jobs (default: every core); extra arguments go to ctest,
# e.g. scripts/tsan.sh -R sim_
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/setup.sh
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true CCACHE_SLOPPINESS=pch_defines,time_macros CCACHE_DEPEND=true
export CC=clang CXX=clang++
cmake -S . -B build-tsan -G Ninja -DVELKOR_TSAN=ON >/dev/null
jobs=${VELKOR_JOBS:-$(nproc)}
cmake --build build-tsan -j "$jobs"
# Qt's own libraries (windows, session bus) are not built with the sanitizer: what they move between threads is
# left to them (tsan_qt.supp).
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/scripts/tsan_qt.supp ${TSAN_OPTIONS:-}"
ctest --test-dir build-tsan -L '^(unit|sim|e2e)$' -j "$jobs" --output-on-failure --timeout 900 "$@"
