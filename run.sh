#!/usr/bin/env bash
# Installs what is missing, builds the product (not the tests) and starts the main program on the simulated
# printer: the machine profile S-small of the program folder's scenario, the clock VELKOR_SIM_SPEED times as fast
# when it is set (see sim/README.md). The printed sheet is written to build/sheet/ when the program ends. The
# program serves its automation object on the session bus; without one a bus is started for the run.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
scripts/setup.sh
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true CCACHE_SLOPPINESS=pch_defines,time_macros
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)" --target product
echo
echo "What else there is to try, in build/bin:"
[ -x build/bin/mkprint ] && echo "  mkprint    writes print files of every header kind from a picture or a pattern, and RIP descriptions"
[ -x build/bin/pcsdump ] && echo "  pcsdump    shows configuration sets, parameter blocks and task records as text"
[ -x build/bin/wavefile ] && echo "  wavefile   enciphers a head waveform table into a waveform file"
[ -x build/bin/mkappdata ] && echo "  mkappdata  writes the main program's data files (error texts, language pack, waveform table)"
[ -x build/bin/Hollin ] && echo "  Hollin     the configuration manager (try: build/bin/Hollin resources/confmgr/sample.pcm)"
echo "             (each explains its options with --help)"
echo "  build/bin/Samples/  print files for the simulated printer"
echo "  VELKOR_BOARD=sim  before a program that opens the control board runs it on the simulated board"
echo "                    (VELKOR_SIM_CONFIG names its set-up file: see sim/README.md)"
echo "  VELKOR_SIM_SPEED=10 ./run.sh  runs the simulated printer's clock ten times as fast"
echo "  build/bin/riphand FILE  hands a print file over to the running program, as a RIP does (--help)"
echo "./test.sh builds and runs every test; the virtual printer (a test tool) is build/tests/vprint."
echo
export VELKOR_BOARD=sim
export VELKOR_SIM_CONFIG=$PWD/build/bin/simprinter.cfg
# A RIP hands its jobs over on the session bus: the user's, else one of the run's own that ends with the program.
exec scripts/with_session_bus.sh build/bin/Velkor "$@"
