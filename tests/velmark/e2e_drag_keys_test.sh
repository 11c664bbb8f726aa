# Keys that go where the user looks, on a map of 1,000 roads that draws slowly: W pressed just
# after the right button goes down over the 3D view, in one burst of events, flies the camera and
# leaves the plan tool alone; W with no button held then picks the "Lake or river" tool.
source "$(dirname "$0")/lib_e2e.sh" "$@"
node -e 'const fs = require("fs");
const d = JSON.parse(fs.readFileSync(process.argv[1]));
const road = d.polylines[0];
d.polylines = [];
for (let i = 0; i < 1000; i++) {
    const r = JSON.parse(JSON.stringify(road));
    r.id = 1000 + i; // ids are shared by every kind of record
    r.points = r.points.map(([x, y]) => [x + (i % 25) * 100, y + Math.floor(i / 25) * 30]);
    d.polylines.push(r);
}
d.junctions = [];
d.next_id = 2000;
fs.writeFileSync(process.argv[2], JSON.stringify(d));' \
    "$(dirname "$0")/../data/commands_fixture.json" "$WORK/grid.json"
start_editor "$WORK/grid.json"
wait_for 300 title_is "grid — Orvane Editor" || fail "title: $(xdotool getwindowname "$WINDOW")"

# The current tool's accent marker, down the tools column's left edge by the upper tools.
tool_column() {
    for y in $(seq 100 6 290); do "$XPROBE" pixel "$WINDOW" 3 "$y"; done | tr "\n" " "
}
view3d_samples() {
    for y in $(seq 60 70 760); do
        for x in $(seq 610 40 940); do "$XPROBE" pixel "$WINDOW" "$x" "$y"; done
    done | tr '\n' ' '
}
xdotool mousemove --window "$WINDOW" 770 300
sleep 1
road_tool=$(tool_column)
view_before=$(view3d_samples)

# The press and the key come in while the editor is stopped: one frame holds them both.
kill -STOP "$EDITOR_PID"
xdotool mousedown 3
xdotool keydown w
kill -CONT "$EDITOR_PID"
view_changed() { [ "$(view3d_samples)" != "$view_before" ]; }
wait_for 200 view_changed || fail "W with the right button held did not fly the camera"
xdotool keyup w
xdotool mouseup 3
sleep 0.5
[ "$(tool_column)" = "$road_tool" ] || fail "the tool changed while the 3D view was dragged"

xdotool key --window "$WINDOW" w
tool_changed() { [ "$(tool_column)" != "$road_tool" ]; }
wait_for 100 tool_changed || fail "W alone did not pick another tool"
