# Inside a building: a double-click on the house enters it, the floor panel's Wall tool draws a
# chain of two walls, the Door tool puts a door on the first, whose swing the plan then shows;
# the hint line follows the tool, Escape leaves the house, the saved map holds the walls and the
# door, and the walk window opens on the house with its new walls.
source "$(dirname "$0")/lib_e2e.sh" "$@"

# A 10 m square house of two 3 m storeys at the middle of the map.
{
    printf '{"version":11,"next_id":2,"polylines":[],"buildings":[{"id":1,'
    printf '"points":[[-5,-5],[5,-5],[5,5],[-5,5]],"stories":2,"storey_height":3,'
    printf '"ground_height":3,"style":"Brick","floors":[]}]}\n'
} >"$WORK/house.json"

start_editor "$WORK/house.json"
wait_for 200 title_is "house — Orvane Editor" || fail "title: $(xdotool getwindowname "$WINDOW")"

# The plan shows the map's origin at x 324.5, y 399, at 12.5 points a metre.
at() { echo "$(awk -v x="$1" 'BEGIN{printf "%d", 324.5 + 12.5 * x}') $(awk -v y="$2" 'BEGIN{printf "%d", 399 + 12.5 * y}')"; }

SELECT_BUTTON="12 52"
tool_before=$("$XPROBE" pixel "$WINDOW" $SELECT_BUTTON)
select_active() { [ "$("$XPROBE" pixel "$WINDOW" $SELECT_BUTTON)" != "$tool_before" ]; }
xdotool key --window "$WINDOW" v
wait_for 100 select_active || fail "the Select tool did not light up"

# Entering records "Add interior": the title gains its star, and the card's header turns to
# "Inside the building", whose accent lies here.
CARD="975 60"
card_before=$("$XPROBE" pixel "$WINDOW" $CARD)
card_changed() { [ "$("$XPROBE" pixel "$WINDOW" $CARD)" != "$card_before" ]; }
xdotool mousemove --window "$WINDOW" $(at 0 2)
sleep 0.2
xdotool click --repeat 2 --delay 80 1
wait_for 200 title_is "house* — Orvane Editor" || fail "no interior: $(xdotool getwindowname "$WINDOW")"
wait_for 100 card_changed || fail "the inspector shows no floor panel"
# Where the floor panel shows its card's ground, the house's own card has its Stories field.
STORIES="1100 137"
inside_card=$("$XPROBE" pixel "$WINDOW" $STORIES)

# The hint line along the plan's foot, sampled along its text.
hint() { for x in 70 120 170 220 270 320 370 420; do "$XPROBE" pixel "$WINDOW" $x 762; done | tr '\n' ' '; }
hint_is_not() { [ "$(hint)" != "$1" ]; }
away() { xdotool mousemove --window "$WINDOW" 700 700; sleep 0.3; }
away
select_hint=$(hint)

WALL_BUTTON="1064 276"
DOOR_BUTTON="1006 315"
click_at $WALL_BUTTON
away
wait_for 100 hint_is_not "$select_hint" || fail "the hint line stayed that of the Select tool"
wall_hint=$(hint)

# A chain from the north wall to the middle and on to the east wall, which it snaps to.
click_at $(at 1 -4.8)
click_at $(at 1 0)
xdotool mousemove --window "$WINDOW" $(at 4.8 0)
sleep 0.2
xdotool click --repeat 2 --delay 80 1
sleep 0.3

# The door's swing: samples around the first wall's middle, before and after the door.
DOOR=(-0.2 -2.5 0.2 -2.5 0.5 -2.5 0.7 -2.2 0.7 -2.8 1.5 -2.5 1.3 -3.2 1.3 -1.8)
door_area() {
    local i out=
    for ((i = 0; i < ${#DOOR[@]}; i += 2)); do out+="$("$XPROBE" pixel "$WINDOW" $(at "${DOOR[$i]}" "${DOOR[$((i + 1))]}")) "; done
    echo "$out"
}
click_at $DOOR_BUTTON
away
wait_for 100 hint_is_not "$wall_hint" || fail "the hint line stayed that of the Wall tool"
before_door=$(door_area)
click_at $(at 1 -2.5)
away
changed() {
    local n=0 i
    read -ra a <<<"$before_door"
    read -ra b <<<"$(door_area)"
    for i in "${!a[@]}"; do [ "${a[$i]}" = "${b[$i]}" ] || n=$((n + 1)); done
    [ "$n" -ge 2 ]
}
wait_for 100 changed || fail "the plan shows no door: $(door_area), before $before_door"

# Escape over the plan leaves the house: the floor panel gives way to the house's card.
xdotool mousemove --window "$WINDOW" $(at -12 12)
sleep 0.3
xdotool key --window "$WINDOW" Escape
card_left() { [ "$("$XPROBE" pixel "$WINDOW" $STORIES)" != "$inside_card" ]; }
wait_for 100 card_left || fail "Escape did not leave the house"

xdotool key --window "$WINDOW" ctrl+s
wait_for 200 title_is "house — Orvane Editor" || fail "after save: $(xdotool getwindowname "$WINDOW")"
inside=$(node -e 'const d = JSON.parse(require("fs").readFileSync(process.argv[1]));
const f = d.buildings[0].floors[0];
console.log(f.walls.length, f.walls.map(w => (w.openings || []).length).join("+"))' "$WORK/house.json")
[ "$inside" = "2 1+0" ] || fail "the saved ground floor holds walls and openings: $inside"

# Walking: the walk window opens inside the house and settles on what it shows.
menu_item 105 11 130 98 # View > Walk around…
walk_window() { xdotool search --name "walk around" 2>/dev/null | head -1; }
wait_for 200 test -n "$(walk_window)" || fail "no walk window after View > Walk around"
WALK=$(walk_window)
view() {
    local out=
    for y in 200 350 500 650; do
        for x in 100 300 500 700 900; do out+="$("$XPROBE" pixel "$WALK" $x $y) "; done
    done
    echo "$out"
}
settled() {
    local a b
    a=$(view); sleep 1; b=$(view)
    [ "$a" = "$b" ] && [ "$(echo "$a" | tr ' ' '\n' | sort -u | wc -l)" -gt 2 ]
}
wait_for 15 settled || fail "the walk view never settled or shows nothing: $(view)"
"$XPROBE" close "$WALK"
echo "1 passed, 0 failed"
