#!/usr/bin/env bash
# Installs what is missing, builds the product (not the tests) and starts the main program on the simulated
# printer; until the main program exists, says what there is to try.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
scripts/setup.sh
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true CCACHE_SLOPPINESS=pch_defines,time_macros
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)" --target product
if [ -x build/bin/Velkor ]; then
  VELKOR_BOARD=sim exec build/bin/Velkor "$@"
fi
echo
echo "The main program (Velkor) is not there yet. Meanwhile the virtual printer prints a shipped sample on the"
echo "simulated printer (machine profile S-small: the print-job driver, the pass processor and the image source as"
echo "the main program will run them, on a virtual clock):"
cmake --build build -j "$(nproc)" --target vprint
vprint_out=build/vprint-run
if build/tests/vprint --profile S-small --out "$vprint_out" build/tests/vprint-samples/sample-S.prt; then
  echo "The picture of the printed sheet: $vprint_out/sheet.png (report: $vprint_out/report.txt)"
else
  echo "The virtual printer failed; its report: $vprint_out/report.txt"
fi
echo
echo "What else there is to try, in build/bin:"
[ -x build/bin/mkprint ] && echo "  mkprint    writes print files of every header kind from a picture or a pattern, and RIP descriptions"
[ -x build/bin/pcsdump ] && echo "  pcsdump    shows configuration sets, parameter blocks and task records as text"
[ -x build/bin/wavefile ] && echo "  wavefile   enciphers a head waveform table into a waveform file"
[ -x build/bin/mkappdata ] && echo "  mkappdata  writes the main program's data files (error texts, language pack, waveform table)"
[ -x build/bin/Hollin ] && echo "  Hollin     the configuration manager (try: build/bin/Hollin resources/confmgr/sample.pcm)"
echo "             (each explains its options with --help)"
echo "  VELKOR_BOARD=sim  before a program that opens the control board runs it on the simulated board"
echo "                    (VELKOR_SIM_CONFIG names its set-up file: see sim/README.md)"
echo "  build/tests/vprint  prints any print file on a machine profile (S, M, L, each also -small) of the simulated"
echo "                      printer and writes the picture of the sheet (build/tests/vprint --help)"
echo "./test.sh builds and runs every test."
