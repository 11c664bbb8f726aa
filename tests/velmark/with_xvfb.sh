#!/usr/bin/env bash
# Runs a command under a virtual X display of its own. The server picks a free display number
# itself and reports it (-displayfd), so that a stale lock or socket of a dead server, or another
# server starting at the same moment, cannot hand the command a display that is not there.
# By default the server resets whenever its last client leaves, and a client that connects
# while it resets is refused: between the tests' short-lived probes (xdotool, xprobe) and the
# editor starting, that is often. -noreset keeps it up, and the display is handed over only
# once a client has been served by it.
set -uo pipefail
dir=$(mktemp -d)
Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$dir"' EXIT
for _ in $(seq 300); do
    [ -s "$dir/display" ] && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
done
if ! [ -s "$dir/display" ]; then
    echo "with_xvfb: the virtual display did not start: $(cat "$dir/log")" >&2
    exit 1
fi
export DISPLAY=":$(tr -d '\n' <"$dir/display")"
for _ in $(seq 300); do
    xdpyinfo >/dev/null 2>&1 && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
done
if ! xdpyinfo >/dev/null 2>&1; then
    echo "with_xvfb: the virtual display $DISPLAY does not answer: $(cat "$dir/log")" >&2
    exit 1
fi
"$@"
