# Started with a map argument, the window of 1280 x 800 is titled after the map, the 3D view
# shows the built map rather than the bare clear colour, and a close request on an unmodified
# map ends the editor with status 0.
source "$(dirname "$0")/lib_e2e.sh" "$@"
a_road_map "$WORK/city.json"
start_editor "$WORK/city.json"
wait_for 200 title_is "city — Orvane Editor" || fail "title: $(xdotool getwindowname "$WINDOW")"
xdotool getwindowgeometry "$WINDOW" | grep -q "Geometry: 1280x800" ||
    fail "window size: $(xdotool getwindowgeometry "$WINDOW")"
# the map is framed in the 3D view (x 593..960 at this width) once built: its middle shows it
view_drawn() { [ "$("$XPROBE" pixel "$WINDOW" 776 400)" != 12141A ]; }
wait_for 600 view_drawn || fail "the 3D view shows only the clear colour"
"$XPROBE" close "$WINDOW"
wait_for 200 bash -c "! kill -0 $EDITOR_PID 2>/dev/null" || fail "a close request did not end it"
wait "$EDITOR_PID" || fail "exit status $?"
EDITOR_PID=
grep -qx "$WORK/city.json" "$VELMARK_DATA_DIR/recent.txt" || fail "recent list misses the map"
echo "1 passed, 0 failed"
