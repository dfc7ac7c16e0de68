#!/bin/sh
# Runs a test program with folders of its own: HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME and
# XDG_RUNTIME_DIR (mode 0700) made fresh in a scratch folder, removed afterwards, and no session bus of the user's.
# So no test reads or writes the user's profile, usage file, locks or home folder (which the file browser opens
# first), none waits on a lock another run holds, and two runs of the suite on one machine keep apart. CTest puts
# it before every test program (velkor_test, cmake/Velkor.cmake).
set -u
base=$(mktemp -d "${TMPDIR:-/tmp}/velkor-test-XXXXXX") || exit 1
trap 'rm -rf "$base"' EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
mkdir -m 0700 "$base/home" "$base/config" "$base/data" "$base/cache" "$base/runtime" || exit 1
export HOME="$base/home" XDG_CONFIG_HOME="$base/config" XDG_DATA_HOME="$base/data" XDG_CACHE_HOME="$base/cache" \
  XDG_RUNTIME_DIR="$base/runtime"
unset DBUS_SESSION_BUS_ADDRESS
"$@"
