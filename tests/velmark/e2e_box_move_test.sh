# Three roads box-selected with the Select tool and dragged by one of them: all three move in
# the plan and the title gains "*"; one Ctrl+Z puts all three back, so the drag was one step.
source "$(dirname "$0")/lib_e2e.sh" "$@"

# Three 100 m roads 20 m apart; the plan frames them at about 4.3 points a metre.
road() {
    printf '{"id":%s,"points":[[0,%s],[100,%s]],"closed":false,"join":"Round","elevation":0,' "$1" "$2" "$2"
    printf '"profile":{"strips":[{"kind":{"Lane":{"dir":"Both"}},"width":7,"height":0.2}],'
    printf '"edges":[],"props":[],"level":"Ground"},"overrides":[null],"ramps":true}'
}
echo "{\"version\":11,\"next_id\":4,\"polylines\":[$(road 1 0),$(road 2 20),$(road 3 40)]}" >"$WORK/three.json"

start_editor "$WORK/three.json"
wait_for 200 title_is "three — Orvane Editor" || fail "title: $(xdotool getwindowname "$WINDOW")"

# The roads' middles lie at y 313, 399 and 484 in the window, from x 111 to 538. The drag below
# moves them 60 points down (14 m). Samples a little off each middle, clear of the dashes: where
# each road is now, then where it goes.
ROWS=(320 406 491 380 466 551)
samples_here() {
    for y in "${ROWS[@]}"; do
        for x in 200 450; do "$XPROBE" pixel "$WINDOW" "$x" "$y"; done
    done | tr '\n' ' '
}
# Outside a drag the pointer rests over the inspector while the plan is read, so that no hover
# shows.
samples() {
    xdotool mousemove --window "$WINDOW" 1100 700
    samples_here
}
samples_are() { [ "$(samples)" = "$1" ]; }

SELECT_BUTTON="12 52"
tool_before=$("$XPROBE" pixel "$WINDOW" $SELECT_BUTTON)
select_active() { [ "$("$XPROBE" pixel "$WINDOW" $SELECT_BUTTON)" != "$tool_before" ]; }
xdotool key --window "$WINDOW" v
wait_for 100 select_active || fail "the Select tool did not light up"

# The box, from open ground above the roads to open ground below them; its fill shows on the
# ground between the first two roads before the release.
ground_between=$("$XPROBE" pixel "$WINDOW" 200 350)
box_shows() { [ "$("$XPROBE" pixel "$WINDOW" 200 350)" != "$ground_between" ]; }
xdotool mousemove --window "$WINDOW" 70 260 mousedown 1
xdotool mousemove --window "$WINDOW" 150 330 mousemove --window "$WINDOW" 300 420
wait_for 100 box_shows || fail "no box is drawn while dragging over open ground"
xdotool mousemove --window "$WINDOW" 450 500 mousemove --window "$WINDOW" 580 560
xdotool mouseup 1

# A selected road has a blue outline just above its middle.
outlined() { [ "$("$XPROBE" count "$WINDOW" 5AA9FF 200 $(($1 - 20)) 1 10)" -gt 0 ]; }
all_selected() { outlined 313 && outlined 399 && outlined 484; }
wait_for 100 all_selected || fail "the box did not select the three roads"
[ "$(xdotool getwindowname "$WINDOW")" = "three — Orvane Editor" ] || fail "a box selection edited the map"
selected=$(samples)

# The middle road grabbed between its ends and dragged down in steps; the other two come along.
xdotool mousemove --window "$WINDOW" 300 406 mousedown 1
xdotool mousemove --window "$WINDOW" 300 420 mousemove --window "$WINDOW" 300 440
wait_for 100 title_is "three* — Orvane Editor" || fail "the drag wrote nothing: $(xdotool getwindowname "$WINDOW")"
xdotool mousemove --window "$WINDOW" 300 466
# Every sample changes only once the last step has moved all three roads: each road's old place
# is open ground and its new one road.
all_moved() {
    read -ra now <<<"$(samples_here)"
    for i in "${!was[@]}"; do [ "${now[$i]}" != "${was[$i]}" ] || return 1; done
}
read -ra was <<<"$selected"
wait_for 100 all_moved || fail "not all three roads moved: $(samples_here), before $selected"
xdotool mouseup 1
title_is "three* — Orvane Editor" || fail "after the release: $(xdotool getwindowname "$WINDOW")"

xdotool key --window "$WINDOW" ctrl+z
wait_for 100 samples_are "$selected" || fail "one undo left $(samples), not $selected"
wait_for 100 title_is "three — Orvane Editor" || fail "after the undo: $(xdotool getwindowname "$WINDOW")"
echo "1 passed, 0 failed"
