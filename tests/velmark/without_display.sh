# With no display to open a window on, the editor prints one clear line and exits non-zero.
set -uo pipefail
out=$("$1" 2>&1 >/dev/null)
status=$?
[ "$status" -ne 0 ] || { echo "FAIL: exit status 0"; exit 1; }
[ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || { echo "FAIL: not one line: $out"; exit 1; }
case "$out" in
*"cannot open a window"*) ;;
*) echo "FAIL: unclear message: $out"; exit 1 ;;
esac
echo "1 passed, 0 failed"
