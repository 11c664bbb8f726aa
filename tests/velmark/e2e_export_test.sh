# Ctrl+E on an opened map asks where to export, a typed name and Enter write a GLB file beside
# the map, and the map itself is not saved by it: same title, no new map file.
source "$(dirname "$0")/lib_e2e.sh" "$@"
a_road_map "$WORK/city.json"
start_editor "$WORK/city.json"
wait_for 200 title_is "city — Orvane Editor" || fail "title: $(xdotool getwindowname "$WINDOW")"
xdotool key --window "$WINDOW" ctrl+e
wait_for 100 dialog_shown || fail "no export dialog: the middle shows $("$XPROBE" pixel "$WINDOW" 640 400)"
sleep 0.3
xdotool type --window "$WINDOW" town
xdotool key --window "$WINDOW" Return
wait_for 300 test -s "$WORK/town.glb" || fail "nothing exported: $(ls "$WORK")"
[ "$(head -c 4 "$WORK/town.glb")" = "glTF" ] || fail "not a GLB: $(head -c 4 "$WORK/town.glb" | od -c)"
title_is "city — Orvane Editor" || fail "after export: $(xdotool getwindowname "$WINDOW")"
[ ! -e "$WORK/town.json" ] || fail "the map was saved"
echo "1 passed, 0 failed"
