# A road drawn with the Road tool: P, four clicks in the plan view and Enter show it in the plan
# under the clicked points and in the rebuilt 3D view; Ctrl+Z takes it away, Ctrl+Shift+Z
# brings it back, and Ctrl+S to a named file saves a map with that one road.
source "$(dirname "$0")/lib_e2e.sh" "$@"
start_editor
wait_for 200 title_is "untitled — Orvane Editor" || fail "title: $(xdotool getwindowname "$WINDOW")"

# The plan view spans x 56..593 at this window width, the 3D view 593..960.
POINTS=("150 300" "300 320" "420 450" "520 520")
# The pointer rests over the inspector while the plan is read, so no cursor mark covers a point.
plan_under_points() {
    xdotool mousemove --window "$WINDOW" 1100 700
    for p in "${POINTS[@]}"; do "$XPROBE" pixel "$WINDOW" $p; done | tr '\n' ' '
}
view3d_samples() {
    for y in $(seq 60 70 760); do
        for x in $(seq 610 40 940); do "$XPROBE" pixel "$WINDOW" "$x" "$y"; done
    done | tr '\n' ' '
}
# the empty map's scene: the 3D view's middle shows the land, not the clear colour
view_drawn() { [ "$("$XPROBE" pixel "$WINDOW" 776 400)" != 12141A ]; }
wait_for 600 view_drawn || fail "the 3D view shows only the clear colour"
plan_before=$(plan_under_points)
view_before=$(view3d_samples)

xdotool key --window "$WINDOW" p
for p in "${POINTS[@]}"; do click_at $p; sleep 0.3; done
xdotool key --window "$WINDOW" Return
wait_for 200 title_is "untitled* — Orvane Editor" || fail "no edit: $(xdotool getwindowname "$WINDOW")"

# Every clicked point now lies on the road in the plan.
sleep 0.3
plan_after=$(plan_under_points)
read -ra before <<<"$plan_before"
read -ra after <<<"$plan_after"
for i in "${!before[@]}"; do
    [ "${before[$i]}" != "${after[$i]}" ] || fail "point $i still shows the plan's ${before[$i]}"
done
view_changed() { [ "$(view3d_samples)" != "$view_before" ]; }
wait_for 300 view_changed || fail "the 3D view was not rebuilt with the road"

xdotool key --window "$WINDOW" ctrl+z
plan_is() { [ "$(plan_under_points)" = "$1" ]; }
wait_for 50 plan_is "$plan_before" || fail "undo left $(plan_under_points), not $plan_before"
xdotool key --window "$WINDOW" ctrl+shift+z
wait_for 50 plan_is "$plan_after" || fail "redo shows $(plan_under_points)"

xdotool key --window "$WINDOW" ctrl+s
wait_for 100 dialog_shown || fail "no save dialog: the middle shows $("$XPROBE" pixel "$WINDOW" 640 400)"
sleep 0.3
# The name is typed while the editor is stopped, so that it comes in as one burst of events
# within a single frame, as on a busy machine.
kill -STOP "$EDITOR_PID"
xdotool key --window "$WINDOW" ctrl+a BackSpace
xdotool type --window "$WINDOW" drawn
xdotool key --window "$WINDOW" Return
kill -CONT "$EDITOR_PID"
wait_for 200 test -s "$WORK/drawn.json" || fail "nothing saved: $(ls "$WORK")"
wait_for 200 title_is "drawn — Orvane Editor" || fail "after save: $(xdotool getwindowname "$WINDOW")"
roads=$(node -e 'const d = JSON.parse(require("fs").readFileSync(process.argv[1]));
console.log(d.polylines.length, d.polylines.length ? d.polylines[0].points.length : 0)' "$WORK/drawn.json")
[ "$roads" = "1 4" ] || fail "the saved map holds roads and points: $roads"
echo "1 passed, 0 failed"
