#!/usr/bin/env bash
# The main window as a user meets it: a 640 × 480 client area centred on the
# desktop; closed through the window manager's close, the game ends with
# exit code 0 and its log ends with the window's last lines, the shut-down
# and the memory report.
source "$(dirname "$0")/lib.sh" "$1"
here="$(cd "$(dirname "$0")" && pwd)"
dir=$(e2e_workdir window-close)
e2e_start_game "$dir"
wid=$(e2e_find_window 20)
[ -n "$wid" ] || e2e_fail "no main window appeared"
sleep 1

# Without a window manager Wine's X window is the client area with the
# window's 2-pixel client edge around it; the caption is left to the (absent)
# window manager.
geometry=$(xwininfo -id "$wid")
width=$(sed -n 's/^ *Width: //p' <<<"$geometry")
height=$(sed -n 's/^ *Height: //p' <<<"$geometry")
[ "$width" = 644 ] && [ "$height" = 484 ] || e2e_fail "window is ${width}x${height}, expected 640x480 plus the client edge"
left=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$geometry")
screen_width=$(xdpyinfo | sed -n 's/^ *dimensions: *\([0-9]*\)x.*/\1/p')
# Centred: the space left and right of the window differs only by the frame,
# which is not part of the X window.
right=$(( screen_width - left - width ))
(( left - right <= 8 && right - left <= 8 )) || e2e_fail "window not centred: left $left, right $right"

python3 "$here/wm_standin.py" close "$wid"
status=$(e2e_wait_exit 30)
[ "$status" = 0 ] || e2e_fail "exit status $status"

e2e_log_text "$dir" | python3 -c '
import re, sys
raw = [l.rstrip("\r\n") for l in sys.stdin]
text = [re.sub(r"^\d+:", "", l) for l in raw]
close = text.index("ウインドウを閉じようとしています")
assert text[close + 1] == "ウインドウが破棄されようとしています", text[close + 1:close + 3]
# A closed window goes at once: the two lines lie well within half a second.
stamp = lambda line: int(re.match(r"^(\d+):", line).group(1))
waited = stamp(raw[close + 1]) - stamp(raw[close])
assert waited < 500, "%d ms between the close and the destruction" % waited
assert text[close + 2] == "ソフトを終了する準備が整いました", text[close + 2]
assert "ＣＯＭを終了... 完了" in text[close + 3:], "no shut-down lines"
dump = text.index("Alloc memory dump")
assert dump > close
assert all(t == "" or t.startswith("\t") for t in text[dump + 1:]), "memory report is not last"
' || e2e_fail "log does not end as expected"
echo "window_close: ok"
