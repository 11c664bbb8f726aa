# Ctrl+S on a new map asks where to save it, Enter saves under the proposed name in the maps
# folder, and Ctrl+O with a typed name opens a map.
source "$(dirname "$0")/lib_e2e.sh" "$@"
a_road_map "$WORK/city.json"
start_editor
wait_for 200 title_is "untitled — Orvane Editor" || fail "title: $(xdotool getwindowname "$WINDOW")"
click_at 200 500
click_at 420 560
xdotool key --window "$WINDOW" Return
wait_for 200 title_is "untitled* — Orvane Editor" || fail "no edit: $(xdotool getwindowname "$WINDOW")"
xdotool key --window "$WINDOW" ctrl+s
wait_for 100 dialog_shown || fail "no save dialog: the middle shows $("$XPROBE" pixel "$WINDOW" 640 400)"
sleep 0.3 # a frame or two, so that the name field holds the keyboard
xdotool key --window "$WINDOW" Return
wait_for 200 test -s "$WORK/untitled.json" || fail "nothing saved"
wait_for 200 title_is "untitled — Orvane Editor" || fail "after save: $(xdotool getwindowname "$WINDOW")"
grep -q '"version": 11' "$WORK/untitled.json" || fail "not a map: $(head -c 100 "$WORK/untitled.json")"

xdotool key --window "$WINDOW" ctrl+o
wait_for 100 dialog_shown || fail "no open dialog: the middle shows $("$XPROBE" pixel "$WINDOW" 640 400)"
sleep 0.3
xdotool type --window "$WINDOW" city
xdotool key --window "$WINDOW" Return
wait_for 200 title_is "city — Orvane Editor" || fail "not opened: $(xdotool getwindowname "$WINDOW")"
head -1 "$VELMARK_DATA_DIR/recent.txt" | grep -qx "$WORK/city.json" || fail "recent list"
echo "1 passed, 0 failed"
