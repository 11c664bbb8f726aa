# The File menu opens on a click, its Save As entry shows the save dialog over the window, and
# Enter in the dialog saves the map under the proposed name.
source "$(dirname "$0")/lib_e2e.sh" "$@"
start_editor
wait_for 200 title_is "untitled — Orvane Editor" || fail "title: $(xdotool getwindowname "$WINDOW")"
before=$("$XPROBE" pixel "$WINDOW" 640 400)
[ "$before" != "1F232C" ] || fail "the window's middle already shows a window's fill"
menu_item 26 11 40 111 # File > Save As…
wait_for 100 dialog_shown || fail "no dialog: the middle shows $("$XPROBE" pixel "$WINDOW" 640 400)"
xdotool key --window "$WINDOW" Return
wait_for 200 test -s "$WORK/untitled.json" || fail "the dialog saved nothing"
dialog_gone() { ! dialog_shown; }
wait_for 100 dialog_gone || fail "the dialog stayed open"
echo "1 passed, 0 failed"
