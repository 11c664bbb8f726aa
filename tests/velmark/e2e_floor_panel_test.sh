# The floor panel end to end: inside the house the Stairs tool puts a stair down, whose section
# the panel then shows; the room's section names the room "Kitchen" from its ready names; the
# house is left and the map saved; reopened, the house entered again shows the same two
# sections for the room and for the stair.
source "$(dirname "$0")/lib_e2e.sh" "$@"

{
    printf '{"version":11,"next_id":2,"polylines":[],"buildings":[{"id":1,'
    printf '"points":[[-5,-5],[5,-5],[5,5],[-5,5]],"stories":2,"storey_height":3,'
    printf '"ground_height":3,"style":"Brick","floors":[]}]}\n'
} >"$WORK/house.json"

# The plan shows the map's origin at x 324.5, y 399, at 12.5 points a metre.
at() { echo "$(awk -v x="$1" 'BEGIN{printf "%d", 324.5 + 12.5 * x}') $(awk -v y="$2" 'BEGIN{printf "%d", 399 + 12.5 * y}')"; }
STAIRS_BUTTON="1203 315"
KITCHEN_BUTTON="1184 551"
STAIR_AT=$(at -2 -1.5)    # where the stair starts, climbing east
ON_STAIR=$(at 0 -1.5)     # on its steps
ROOM_AT=$(at 3.5 -3)

# The title of the first section under the palette, sampled along its text.
title() { for x in $(seq 1000 4 1100); do "$XPROBE" pixel "$WINDOW" $x 467; done | tr '\n' ' '; }
title_shows() { [ "$(title)" = "$1" ]; }
title_not() { [ "$(title)" != "$1" ]; }
away() { xdotool mousemove --window "$WINDOW" 700 700; sleep 0.3; }

# Enters the house with the Select tool: its title gains the star once "Add interior" is made,
# or, entered again, the palette's section shows.
enter_house() {
    xdotool key --window "$WINDOW" v
    sleep 0.3
    xdotool mousemove --window "$WINDOW" $(at 0 2)
    sleep 0.2
    xdotool click --repeat 2 --delay 80 1
}

start_editor "$WORK/house.json"
wait_for 200 title_is "house — Orvane Editor" || fail "title: $(xdotool getwindowname "$WINDOW")"
away
nothing=$(title)
enter_house
wait_for 200 title_is "house* — Orvane Editor" || fail "no interior: $(xdotool getwindowname "$WINDOW")"

click_at $STAIRS_BUTTON
click_at $STAIR_AT
away
wait_for 100 title_not "$nothing" || fail "no section for the stair put down"
stairs_title=$(title)

click_at $ROOM_AT
away
wait_for 100 title_not "$stairs_title" || fail "no section for the room clicked"
room_title=$(title)
click_at $KITCHEN_BUTTON
away
wait_for 100 title_not "$room_title" || fail "the room's title did not become its new name"
kitchen_title=$(title)

# Escape over the plan clears the selection, then leaves the house.
xdotool mousemove --window "$WINDOW" $(at -12 12)
sleep 0.3
xdotool key --window "$WINDOW" Escape
sleep 0.3
xdotool key --window "$WINDOW" Escape
away
wait_for 100 title_not "$kitchen_title" || fail "Escape did not leave the house"
xdotool key --window "$WINDOW" ctrl+s
wait_for 200 title_is "house — Orvane Editor" || fail "after save: $(xdotool getwindowname "$WINDOW")"
inside=$(node -e 'const d = JSON.parse(require("fs").readFileSync(process.argv[1]));
const f = d.buildings[0].floors[0];
console.log((f.stairs || []).length, (f.rooms || []).map(r => r.name).join(","))' "$WORK/house.json")
[ "$inside" = "1 Kitchen" ] || fail "the saved ground floor holds stairs and rooms: $inside"

"$XPROBE" close "$WINDOW"
wait_for 200 bash -c "! kill -0 $EDITOR_PID 2>/dev/null" || fail "a close request did not end it"
wait "$EDITOR_PID" || fail "exit status $?"
EDITOR_PID=

start_editor "$WORK/house.json"
wait_for 200 title_is "house — Orvane Editor" || fail "reopened: $(xdotool getwindowname "$WINDOW")"
enter_house
click_at $ROOM_AT
away
wait_for 100 title_shows "$kitchen_title" || fail "the reopened room shows no Kitchen section"
click_at $ON_STAIR
away
wait_for 100 title_shows "$stairs_title" || fail "the reopened stair shows no stairs section"
echo "1 passed, 0 failed"
