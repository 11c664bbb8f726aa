# A building's storeys set in its card: with the Select tool the building is clicked, 5 is typed
# into "Stories", and the rebuilt 3D view shows the building rising above its old roof; the
# title gains "*". Ctrl+Z brings the one-storey building back.
source "$(dirname "$0")/lib_e2e.sh" "$@"

# A 10 m square house of one 4 m storey at the middle of the map.
{
    printf '{"version":11,"next_id":2,"polylines":[],"buildings":[{"id":1,'
    printf '"points":[[-5,-5],[5,-5],[5,5],[-5,5]],"stories":1,"storey_height":3,'
    printf '"ground_height":4,"style":"Brick","floors":[]}]}\n'
} >"$WORK/house.json"

start_editor "$WORK/house.json"
wait_for 200 title_is "house — Orvane Editor" || fail "title: $(xdotool getwindowname "$WINDOW")"

# The 3D view shows the house's flat roof around x 780, y 250 to 330; these points lie on the
# open ground beyond it, where a taller house stands.
ABOVE_ROOF=("778 200" "778 225" "740 215" "820 215")
above_roof() { for p in "${ABOVE_ROOF[@]}"; do "$XPROBE" pixel "$WINDOW" $p; done | tr '\n' ' '; }
above_roof_is() { [ "$(above_roof)" = "$1" ]; }
all_changed() {
    read -ra now <<<"$(above_roof)"
    for i in "${!was[@]}"; do [ "${now[$i]}" != "${was[$i]}" ] || return 1; done
}

SELECT_BUTTON="12 52"
tool_before=$("$XPROBE" pixel "$WINDOW" $SELECT_BUTTON)
select_active() { [ "$("$XPROBE" pixel "$WINDOW" $SELECT_BUTTON)" != "$tool_before" ]; }
xdotool key --window "$WINDOW" v
wait_for 100 select_active || fail "the Select tool did not light up"

# The card's Stories field is the first number field of the inspector; the frame of the field
# under it covers this point, where the New roads card lies while nothing is selected.
STORIES="1169 137"
FIELD=$("$XPROBE" pixel "$WINDOW" 1100 168)
card_shown() { [ "$("$XPROBE" pixel "$WINDOW" 1100 168)" != "$FIELD" ]; }
# The plan shows the house around its middle, x 325, y 400.
click_at 330 405
wait_for 100 card_shown || fail "no Building card after clicking the house"
xdotool mousemove --window "$WINDOW" 1100 700
before=$(above_roof)
read -ra was <<<"$before"

# The field's frame: lighter under the pointer, and back to its own colour under the pointer
# once a double-click has turned it into a text box with its text selected.
FRAME="1100 137"
frame_is() { [ "$("$XPROBE" pixel "$WINDOW" $FRAME)" = "$1" ]; }
frame_is_not() { ! frame_is "$1"; }
plain=$("$XPROBE" pixel "$WINDOW" $FRAME)
xdotool mousemove --window "$WINDOW" $STORIES
wait_for 100 frame_is_not "$plain" || fail "the Stories field shows no hover"
xdotool click --repeat 2 --delay 80 1
wait_for 100 frame_is "$plain" || fail "the Stories field did not become a text box"
# The typed value goes live at once; Enter ends the edit, which records it.
xdotool type --window "$WINDOW" 5
wait_for 100 title_is "house* — Orvane Editor" || fail "no edit: $(xdotool getwindowname "$WINDOW")"
xdotool key --window "$WINDOW" Return
xdotool mousemove --window "$WINDOW" 1100 700
wait_for 300 all_changed || fail "the 3D view above the roof shows $(above_roof), before $before"

# On a slow frame the Return and the Ctrl+Z can arrive together, while the field still holds the
# keyboard; keys typed into a field never act on the map, so the undo is asked again then.
xdotool key --window "$WINDOW" ctrl+z
if ! wait_for 100 above_roof_is "$before"; then
    xdotool key --window "$WINDOW" ctrl+z
    wait_for 300 above_roof_is "$before" || fail "the undo shows $(above_roof), not $before"
fi
wait_for 100 title_is "house — Orvane Editor" ||
    fail "after the undo: $(xdotool getwindowname "$WINDOW")"
echo "1 passed, 0 failed"
