# A map that fails to load shows "<name>: <error>" in red in the status bar, keeps the empty map
# and leaves the recent list without it.
source "$(dirname "$0")/lib_e2e.sh" "$@"
mkdir -p "$VELMARK_DATA_DIR"
printf '{"version": 11, "polylines": 7}' >"$WORK/broken.json"
printf '%s\n%s\n' "$WORK/broken.json" "$WORK/kept.json" >"$VELMARK_DATA_DIR/recent.txt"
start_editor "$WORK/broken.json"
wait_for 200 title_is "untitled — Orvane Editor" || fail "title: $(xdotool getwindowname "$WINDOW")"
red_message() { [ "$("$XPROBE" count "$WINDOW" FF6E6E 0 774 1280 26)" -gt 20 ]; }
wait_for 200 red_message || fail "no red message in the status bar"
[ "$(cat "$VELMARK_DATA_DIR/recent.txt")" = "$WORK/kept.json" ] ||
    fail "recent list: $(cat "$VELMARK_DATA_DIR/recent.txt")"
echo "1 passed, 0 failed"
