#!/usr/bin/env bash
# Runs a command on the user's session bus or, when there is none, on a bus of the run's own that ends with the
# command however it ends: its exit status is passed on, and a stop signal (SIGINT, SIGTERM, SIGHUP) reaches the
# command as SIGTERM while the bus waits for it. No bus daemon of the run is left behind, also when the program
# refuses to start (a second instance) or is stopped.
set -uo pipefail
if [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] && dbus-send --session --dest=org.freedesktop.DBus --type=method_call \
    --print-reply /org/freedesktop/DBus org.freedesktop.DBus.GetId >/dev/null 2>&1; then
  exec "$@"
fi
echo "No session bus: one is started for this run (a RIP reaches the program only on the same bus: see README.md)." >&2
dir=$(mktemp -d "${XDG_RUNTIME_DIR:-${TMPDIR:-/tmp}}/velkor-bus-XXXXXX") || exit 1
dbus-daemon --session --nofork --nopidfile --address="unix:path=$dir/bus" >/dev/null 2>&1 &
bus=$!
trap 'kill "$bus" 2>/dev/null; wait "$bus" 2>/dev/null; rm -rf "$dir"' EXIT
for _ in $(seq 200); do
  [ -S "$dir/bus" ] && break
  kill -0 "$bus" 2>/dev/null || break
  sleep 0.05
done
if [ ! -S "$dir/bus" ]; then
  echo "the session bus of the run did not start (dbus-daemon)" >&2
  exit 1
fi
export DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/bus"
"$@" &
child=$!
trap 'kill -TERM "$child" 2>/dev/null' INT TERM HUP
# A signal ends a wait early: the command is waited for again until it has ended.
while :; do
  wait "$child"
  status=$?
  kill -0 "$child" 2>/dev/null || break
done
exit "$status"
