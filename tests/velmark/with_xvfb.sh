#!/usr/bin/env bash
# Runs a command under a virtual X display of its own. The server picks a free display number
# itself and reports it (-displayfd), so that a stale lock or socket of a dead server, or another
# server starting at the same moment, cannot hand the command a display that is not there.
set -uo pipefail
dir=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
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
"$@"
