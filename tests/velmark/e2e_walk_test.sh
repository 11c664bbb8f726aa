# View > Walk around opens the walk window at 1100 x 700; holding W in it for a second changes
# what it shows; its close button closes it and leaves the main window with the map unchanged.
source "$(dirname "$0")/lib_e2e.sh" "$@"
a_road_map "$WORK/city.json"
cp "$WORK/city.json" "$WORK/city.before.json"
start_editor "$WORK/city.json"
wait_for 200 title_is "city — Orvane Editor" || fail "title: $(xdotool getwindowname "$WINDOW")"

menu_item 105 11 130 98 # View > Walk around…
walk_window() { xdotool search --name "walk around" 2>/dev/null | head -1; }
wait_for 200 test -n "$(walk_window)" || fail "no walk window after View > Walk around"
WALK=$(walk_window)
[ "$(xdotool getwindowname "$WALK")" = "Orvane Editor — walk around" ] ||
    fail "walk window title: $(xdotool getwindowname "$WALK")"
xdotool getwindowgeometry "$WALK" | grep -q "Geometry: 1100x700" ||
    fail "walk window size: $(xdotool getwindowgeometry "$WALK")"

# What the walk window shows, sampled on a grid over its lower two thirds (ground and roads).
view() {
    local out=
    for y in 260 360 460 560 660; do
        for x in 60 200 340 480 620 760 900 1040; do out+="$("$XPROBE" pixel "$WALK" $x $y) "; done
    done
    echo "$out"
}
# The walker is placed once the build with the walk world is in, then falls onto the ground:
# wait until two looks a second apart agree.
settled() {
    local a b
    a=$(view); sleep 1; b=$(view)
    [ "$a" = "$b" ] && [ "$(echo "$a" | tr ' ' '\n' | sort -u | wc -l)" -gt 2 ]
}
wait_for 60 settled || fail "the walk view never settled or shows nothing: $(view)"
before=$(view)
xdotool windowfocus "$WALK"
sleep 0.2
xdotool keydown w
sleep 1
xdotool keyup w
# the walk window draws what the walker saw last: wait for a frame that shows the move
changed=0
moved() {
    local a b i
    read -r -a b <<<"$before"
    read -r -a a <<<"$(view)"
    changed=0
    for i in "${!b[@]}"; do [ "${b[$i]}" = "${a[$i]}" ] || changed=$((changed + 1)); done
    [ "$changed" -ge 4 ]
}
wait_for 100 moved || fail "a second of W changed $changed of $(echo "$before" | wc -w) samples"

"$XPROBE" close "$WALK"
walk_gone() { [ -z "$(walk_window)" ]; }
wait_for 100 walk_gone || fail "the walk window stayed open after its close button"
sleep 0.5
kill -0 "$EDITOR_PID" 2>/dev/null || fail "closing the walk window ended the editor"
title_is "city — Orvane Editor" || fail "main window after walking: $(xdotool getwindowname "$WINDOW")"
cmp -s "$WORK/city.json" "$WORK/city.before.json" || fail "walking changed the map file"
[ ! -e "$VELMARK_DATA_DIR/autosave.json" ] || fail "walking left an autosave"

# The map is unmodified, so the main window's close ends the editor without a prompt.
"$XPROBE" close "$WINDOW"
wait_for 200 bash -c "! kill -0 $EDITOR_PID 2>/dev/null" || fail "a close request did not end it"
wait "$EDITOR_PID" || fail "exit status $?"
EDITOR_PID=
echo "1 passed, 0 failed"
