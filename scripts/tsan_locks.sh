#!/usr/bin/env bash
# The print road's, the print queue's, the main window's and the preview list's threads and locks under
# ThreadSanitizer: builds only their test programs with clang and -fsanitize=thread in build-tsan-locks/ and runs
# them; a data race or a lock-order inversion fails the run. A quick check beside scripts/tsan.sh (the whole tree,
# without the window tests) for work on the road, the queue, the main window's and the preview list's threads. Run
# by hand.
#
# When this machine cannot run a ThreadSanitizer program (no clang, or a kernel whose address-space layout the
# sanitizer does not take), the script says why and ends with status 0 without building: a skip, not a pass.
# VELKOR_JOBS sets the build's parallel jobs (default 4); extra arguments go to ctest.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

tests=(
  appcore_app_test          # the application object's locks
  appcore_road_test         # the queue and the road, the print-start lock held by a thread playing the status thread
  appcore_road_sim_test     # the road on the simulated printer with the real driver
  mainwin_maindlg_test      # the main window's start-up, status, alarm and shut-down threads
  mainwin_maindlg_road_test # the status poll against a job's print thread
  controls_waitdlg_test     # the wait dialog and its worker at the machine-operation lock
  mainwin_preview_list_test # the preview list's thumbnail worker, also stopped by the list's window going away
)

probe_dir=$(mktemp -d)
trap 'rm -rf "$probe_dir"' EXIT
printf '#include <thread>\nint v;\nint main() { std::thread t([] { v = 1; }); t.join(); return v - 1; }\n' \
  >"$probe_dir/probe.cpp"
if ! command -v clang++ >/dev/null; then
  echo "tsan_locks: skipped: clang++ is not installed (scripts/setup.sh installs it)"
  exit 0
fi
if ! clang++ -fsanitize=thread "$probe_dir/probe.cpp" -o "$probe_dir/probe" 2>"$probe_dir/log" ||
  ! "$probe_dir/probe" 2>>"$probe_dir/log"; then
  echo "tsan_locks: skipped: this machine cannot run a ThreadSanitizer program:"
  cat "$probe_dir/log"
  exit 0
fi

export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true CCACHE_SLOPPINESS=pch_defines,time_macros CCACHE_DEPEND=true
export CC=clang CXX=clang++
cmake -S . -B build-tsan-locks -G Ninja -DVELKOR_TSAN=ON -DVELKOR_TEST_PER_PROGRAM=ON >/dev/null
cmake --build build-tsan-locks -j "${VELKOR_JOBS:-4}" --target "${tests[@]}"
# Qt's own libraries are not built with the sanitizer: what they move between threads is left to them (tsan_qt.supp).
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/scripts/tsan_qt.supp ${TSAN_OPTIONS:-}"
pattern="^($(IFS='|'; echo "${tests[*]}"))\$"
ctest --test-dir build-tsan-locks -R "$pattern" -j 2 --output-on-failure --timeout 900 "$@"
