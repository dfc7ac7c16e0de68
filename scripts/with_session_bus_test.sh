#!/usr/bin/env bash
# The run's own session bus ends with the command: after its exit status (a refused second start ends with 3) and
# after a stop signal to the run. Exit 77 (skipped) without dbus-daemon.
set -uo pipefail
command -v dbus-daemon >/dev/null || { echo "skipped: dbus-daemon is not installed (package dbus)"; exit 77; }
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 0700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
unset DBUS_SESSION_BUS_ADDRESS DISPLAY
failed=0
fail() { echo "FAILED: $*"; failed=1; }
# The bus daemons whose socket lies in this test's runtime folder.
daemons() { pgrep -f "dbus-daemon .*$XDG_RUNTIME_DIR" | wc -l; }

# The command sees a bus that answers, and its exit status is the run's.
"$here/with_session_bus.sh" sh -c 'echo "$DBUS_SESSION_BUS_ADDRESS" >"$0"; dbus-send --session --print-reply \
  --dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.GetId >/dev/null && exit 3' "$work/address" \
  2>/dev/null
status=$?
[ "$status" -eq 3 ] || fail "the run ended with $status, not the command's 3"
grep -q "^unix:path=$XDG_RUNTIME_DIR/" "$work/address" || fail "the command had no bus of the run: $(cat "$work/address")"
[ "$(daemons)" -eq 0 ] || fail "a bus daemon is left after the command ended"

# A stop signal to the run reaches the command; the bus ends after it.
"$here/with_session_bus.sh" sh -c 'trap "echo stopped >\"$0\"; exit 143" TERM; echo "$DBUS_SESSION_BUS_ADDRESS" \
  >"$0.address"; while :; do sleep 0.1; done' "$work/stopped" 2>/dev/null &
run=$!
for _ in $(seq 100); do [ -s "$work/stopped.address" ] && break; sleep 0.05; done
[ -s "$work/stopped.address" ] || fail "the command did not start"
[ "$(daemons)" -eq 1 ] || fail "the run's bus is not up while the command runs"
kill -TERM "$run"
wait "$run"
status=$?
[ "$status" -eq 143 ] || fail "the stopped run ended with $status"
[ "$(cat "$work/stopped" 2>/dev/null)" = stopped ] || fail "the command did not hear the stop"
[ "$(daemons)" -eq 0 ] || fail "a bus daemon is left after the run was stopped"

[ "$failed" -eq 0 ] && echo "with_session_bus: passed"
exit "$failed"
