# A road's material chosen in the "Materials" window: with the Select tool the road is clicked,
# then its strip's swatch in the cross-section card; the window shows the thumbnails, and a
# double-click on "Red pavers" closes it and turns the road red in the rebuilt 3D view. The title
# gains "*"; Ctrl+Z brings the road's first look back.
source "$(dirname "$0")/lib_e2e.sh" "$@"

# One 100 m road of one lane.
{
    printf '{"version":11,"next_id":2,"polylines":[{"id":1,"points":[[0,0],[100,0]],'
    printf '"closed":false,"join":"Round","elevation":0,"profile":{"strips":[{"kind":'
    printf '{"Lane":{"dir":"Both"}},"width":7,"height":0.2}],"edges":[],"props":[],'
    printf '"level":"Ground"},"overrides":[null],"ramps":true}]}\n'
} >"$WORK/one.json"

start_editor "$WORK/one.json"
wait_for 200 title_is "one — Orvane Editor" || fail "title: $(xdotool getwindowname "$WINDOW")"

# The 3D view, framed on the map once it is read, shows the road running down to the right, clear
# of the terrain's grid beyond x 810; these points lie on it a little off its middle, clear of the
# dashes.
ROAD_3D=("820 423" "835 433" "850 443" "865 453" "880 461" "820 433" "850 453" "875 469")
road_3d() { for p in "${ROAD_3D[@]}"; do "$XPROBE" pixel "$WINDOW" $p; done | tr '\n' ' '; }
road_3d_is() { [ "$(road_3d)" = "$1" ]; }
# Whether every point is redder than blue ($1 "red") or bluer than red ("blue"): the road's
# default asphalt is bluish grey, red pavers under the light are red.
road_3d_looks() {
    local c r b
    for c in $(road_3d); do
        r=$((16#${c:0:2})) b=$((16#${c:4:2}))
        if [ "$1" = red ]; then
            [ "$r" -gt "$b" ] || return 1
        else
            [ "$b" -gt "$r" ] || return 1
        fi
    done
}
wait_for 300 road_3d_looks blue || fail "the 3D view shows no asphalt road: $(road_3d)"

SELECT_BUTTON="12 52"
tool_before=$("$XPROBE" pixel "$WINDOW" $SELECT_BUTTON)
select_active() { [ "$("$XPROBE" pixel "$WINDOW" $SELECT_BUTTON)" != "$tool_before" ]; }
xdotool key --window "$WINDOW" v
wait_for 100 select_active || fail "the Select tool did not light up"

# The plan frames the 100 m road from x 111 to 553 at y 399.
click_at 300 399
# The strip's swatch: the only thing in the inspector outlined in this colour, filled with the
# Lane's default colour.
SWATCH_OUTLINE=788294 SWATCH_FILL=303642
swatch_at() { "$XPROBE" find "$WINDOW" $SWATCH_OUTLINE 960 24 320 700; }
wait_for 100 swatch_at >/dev/null || fail "no swatch in the inspector after clicking the road"
swatch=$(swatch_at)
read -r sx sy <<<"$swatch"
sx=$((sx + 9)) sy=$((sy + 8))
fill=$("$XPROBE" pixel "$WINDOW" $sx $sy)
[ "$fill" = $SWATCH_FILL ] || fail "the swatch at $sx $sy shows $fill, not the Lane's colour"
road_before=$(road_3d)

# The window (880 x 540) has its top-left corner 440 left of and 300 above the main window's
# middle: its title bar covers this point of the 3D view's ground.
TITLE_BAR="800 108"
ground=$("$XPROBE" pixel "$WINDOW" $TITLE_BAR)
click_at $sx $sy
# The top edge of the first cell's outline; its rounded corner puts it a few points right of
# the cell's left side, which the samples below allow for.
CELL_OUTLINE=464E5C
first_cell() { "$XPROBE" find "$WINDOW" $CELL_OUTLINE 300 120 200 200; }
wait_for 100 first_cell >/dev/null || fail "the Materials window did not open"
cell=$(first_cell)
read -r left top <<<"$cell"

# The seventh cell of "All", second in the second row: Red pavers, seventh of the built-in list.
# Cells are 92 wide, 112 high and 8 apart.
x0=$((left + 100)) y0=$((top + 120))
cell_colours() {
    for j in 0 1 2 3; do
        for i in 0 1 2 3; do
            "$XPROBE" pixel "$WINDOW" $((x0 + 16 + 20 * i)) $((y0 + 16 + 20 * j))
        done
    done | sort -u | wc -l
}
# A flat colour is one colour all over the cell; a picture of bricks is many.
thumbnail_shown() { [ "$(cell_colours)" -ge 4 ]; }
wait_for 200 thumbnail_shown || fail "the cell shows no thumbnail: $(cell_colours) colours"

# Both clicks are sent while the editor is stopped, so that they come in within a single frame,
# as on a busy machine.
xdotool mousemove --window "$WINDOW" $((x0 + 46)) $((y0 + 46))
kill -STOP "$EDITOR_PID"
xdotool click --repeat 2 --delay 60 1
kill -CONT "$EDITOR_PID"
window_closed() { [ "$("$XPROBE" pixel "$WINDOW" $TITLE_BAR)" = "$ground" ]; }
wait_for 100 window_closed || fail "the window stayed open after the double-click"
xdotool mousemove --window "$WINDOW" 1100 700
wait_for 100 title_is "one* — Orvane Editor" || fail "no edit: $(xdotool getwindowname "$WINDOW")"
wait_for 300 road_3d_looks red || fail "the 3D view shows $(road_3d), before $road_before"

xdotool key --window "$WINDOW" ctrl+z
wait_for 300 road_3d_is "$road_before" || fail "the undo shows $(road_3d), not $road_before"
wait_for 100 title_is "one — Orvane Editor" ||
    fail "after the undo: $(xdotool getwindowname "$WINDOW")"
echo "1 passed, 0 failed"
