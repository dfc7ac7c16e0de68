#!/usr/bin/env bash
# Installs what is missing, builds, and starts the main program on the simulated printer.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
scripts/setup.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)"
if [ -x build/bin/Velkor ]; then
  VELKOR_BOARD=sim exec build/bin/Velkor "$@"
fi
echo "Everything built, but the main program (Velkor) is not there yet: it is still to be built."
echo "What exists so far is in build/bin; ./test.sh runs its tests."
