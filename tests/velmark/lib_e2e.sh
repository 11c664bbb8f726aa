# Shared by the end-to-end scripts: start the editor in a scratch folder, find its window, wait
# for conditions. Each script gets the editor and the xprobe tool as its two arguments.
set -euo pipefail
VELMARK=$1
XPROBE=$2
WORK=$(mktemp -d)
export VELMARK_DATA_DIR=$WORK/data
export HOME=$WORK
EDITOR_PID=
cleanup() {
    if [ -n "$EDITOR_PID" ] && kill -0 "$EDITOR_PID" 2>/dev/null; then kill -9 "$EDITOR_PID"; fi
    rm -rf "$WORK"
}
trap cleanup EXIT

# A failure after the editor has died also shows what it printed, such as a sanitizer's report.
fail() {
    echo "FAIL: $*" >&2
    if [ -n "$EDITOR_PID" ] && ! kill -0 "$EDITOR_PID" 2>/dev/null && [ -s "$WORK/stderr.txt" ]; then
        echo "the editor exited; it printed:" >&2
        tail -c 6000 "$WORK/stderr.txt" >&2
    fi
    exit 1
}

# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
    local n=$1; shift
    for _ in $(seq "$n"); do
        if "$@"; then return 0; fi
        sleep 0.1
    done
    return 1
}

start_editor() {
    "$VELMARK" "$@" >"$WORK/stderr.txt" 2>&1 &
    EDITOR_PID=$!
    wait_for 600 xdotool search --name "Orvane Editor" >/dev/null 2>&1 || fail "no window appeared: $(kill -0 $EDITOR_PID 2>/dev/null && echo running || echo exited); $(tail -c 2000 "$WORK/stderr.txt")"
    WINDOW=$(xdotool search --name 'Orvane Editor' | head -1)
    wait_for 600 window_drawn || fail "the window was never drawn: $("$XPROBE" pixel "$WINDOW" 5 5)"
}

# Whether the editor has drawn a frame: an unpainted window reads black, the menu bar never does.
window_drawn() {
    local p
    p=$("$XPROBE" pixel "$WINDOW" 5 5 2>/dev/null) && [ -n "$p" ] && [ "$p" != 000000 ]
}

title_is() { [ "$(xdotool getwindowname "$WINDOW")" = "$1" ]; }

# Clicks at a point inside the editor's window.
click_at() {
    xdotool mousemove --window "$WINDOW" "$1" "$2"
    sleep 0.1
    xdotool click 1
    sleep 0.15
}

# Opens the menu whose title is at $1 $2 and clicks its item at $3 $4 once the menu is drawn: on
# a busy machine a click in the frame where the menu first shows would find nothing under it.
MENU_X= MENU_Y= MENU_BEFORE=
menu_shows() { [ "$("$XPROBE" pixel "$WINDOW" "$MENU_X" "$MENU_Y")" != "$MENU_BEFORE" ]; }
menu_item() {
    MENU_X=$3 MENU_Y=$4
    MENU_BEFORE=$("$XPROBE" pixel "$WINDOW" "$3" "$4")
    click_at "$1" "$2"
    wait_for 200 menu_shows || fail "the menu at $1 $2 did not open"
    sleep 0.5 # a frame or two, so that the item is under the pointer before the press
    click_at "$3" "$4"
}

# Whether a file dialog covers the middle of the window.
dialog_shown() { [ "$("$XPROBE" pixel "$WINDOW" 640 400)" = "1F232C" ]; }

# A small map of five roads from the library's fixtures.
a_road_map() { cp "$(dirname "${BASH_SOURCE[0]}")/../data/commands_fixture.json" "$1"; }
