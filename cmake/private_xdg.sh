#!/bin/sh
# Runs a test program with folders of its own: HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME and
# XDG_RUNTIME_DIR (mode 0700) made fresh in a scratch folder, removed afterwards, and no session bus of the user's.
# So no test reads or writes the user's profile, usage file, locks or home folder (which the file browser opens
# first), none waits on a lock another run holds, and two runs of the suite on one machine keep apart. CTest puts
# it before every test program (velkor_test, cmake/Velkor.cmake).
#   private_xdg.sh [--homes FOLDER] PROGRAM [ARGUMENTS...]
# With --homes the home folder is made in FOLDER (the build tree's) instead of the scratch folder under the
# temporary folder: the file browser lists every folder on the way to the home folder, and each of theirs, which
# in a machine's crowded temporary folder is thousands of folders opened at every start of the program.
set -u
homes=
if [ "${1:-}" = --homes ]; then
  homes=$2
  shift 2
fi
base=$(mktemp -d "${TMPDIR:-/tmp}/velkor-test-XXXXXX") || exit 1
home="$base/home"
trap 'rm -rf "$base" "$home"' EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
if [ -n "$homes" ]; then
  mkdir -p "$homes" && home=$(mktemp -d "$homes/home-XXXXXX") || exit 1
else
  mkdir -m 0700 "$home" || exit 1
fi
mkdir -m 0700 "$base/config" "$base/data" "$base/cache" "$base/runtime" || exit 1
export HOME="$home" XDG_CONFIG_HOME="$base/config" XDG_DATA_HOME="$base/data" XDG_CACHE_HOME="$base/cache" \
  XDG_RUNTIME_DIR="$base/runtime"
unset DBUS_SESSION_BUS_ADDRESS
"$@"
