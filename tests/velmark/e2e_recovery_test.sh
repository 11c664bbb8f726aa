# An edit is autosaved within the interval; after a crash the next start offers it back; Restore
# brings it back as modified work, and Quit with "Discard changes" removes the autosave and ends
# the editor with status 0.
source "$(dirname "$0")/lib_e2e.sh" "$@"
export VELMARK_AUTOSAVE_SECS=1
AUTOSAVE=$VELMARK_DATA_DIR/autosave.json
a_road_map "$WORK/city.json"
start_editor "$WORK/city.json"
wait_for 200 title_is "city — Orvane Editor" || fail "title: $(xdotool getwindowname "$WINDOW")"

# Draw a road in the plan view: two clicks, then Enter.
click_at 200 500
click_at 420 560
xdotool key --window "$WINDOW" Return
wait_for 200 title_is "city* — Orvane Editor" || fail "no edit: $(xdotool getwindowname "$WINDOW")"
wait_for 200 test -s "$AUTOSAVE" || fail "no autosave.json after the edit"
grep -q '"origin":"'"$WORK"'/city.json"' "$AUTOSAVE" || fail "autosave origin: $(head -c 200 "$AUTOSAVE")"

kill -9 "$EDITOR_PID"
wait "$EDITOR_PID" 2>/dev/null || true
EDITOR_PID=
start_editor
wait_for 200 title_is "untitled — Orvane Editor" || fail "before restore: $(xdotool getwindowname "$WINDOW")"
# The prompt stands at the window's centre with its buttons in one row along its bottom.
click_at 482 445 # Restore
wait_for 200 title_is "city* — Orvane Editor" || fail "not restored: $(xdotool getwindowname "$WINDOW")"
test -s "$AUTOSAVE" || fail "restore did not keep the autosave"

discard_before=$("$XPROBE" pixel "$WINDOW" 630 445)
"$XPROBE" close "$WINDOW"
prompt_shown() { [ "$("$XPROBE" pixel "$WINDOW" 630 445)" != "$discard_before" ]; }
wait_for 200 prompt_shown || fail "no prompt: $(kill -0 "$EDITOR_PID" 2>/dev/null && echo running || echo "quit without asking about unsaved changes")"
click_at 630 445 # Discard changes
wait_for 200 bash -c "! kill -0 $EDITOR_PID 2>/dev/null" || fail "Discard changes did not quit"
wait "$EDITOR_PID" || fail "exit status $?"
EDITOR_PID=
test ! -e "$AUTOSAVE" || fail "autosave.json is still there after Quit"
echo "1 passed, 0 failed"
