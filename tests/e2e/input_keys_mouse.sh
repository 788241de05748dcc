#!/usr/bin/env bash
# Keyboard and mouse end to end on the default (Win32) path: keys pressed on
# the X display reach ReadAllKeyStates as DirectInput key codes, held for
# several frames and released (Enter fills both Enter codes); the cursor reads
# in client coordinates inside and outside the client area; the three buttons
# read as bits 1, 2 and 4. The input_probe program writes what it reads each
# frame to probe.txt.
source "$(dirname "$0")/lib.sh" "$1"
source "$(dirname "$0")/input_probe/session.sh"
probe_start input_keys_mouse

hold_key 1 02
hold_key 0 0B
hold_key Up C8
hold_key Left CB
hold_key Right CD
hold_key Down D0
hold_key Return 1C

xdotool mousemove --sync $((cx + 100)) $((cy + 50))
wait_for_line "mouse 100 50"
xdotool mousemove --sync $((cx - 5)) $((cy - 7))
wait_for_line "mouse -5 -7"
xdotool mousemove --sync $((cx + 320)) $((cy + 240))
wait_for_line "mouse 320 240"
click 1 1
click 3 2
click 2 4
probe_close

for code in 02 0B C8 CB CD D0; do
  expect_line "keys $code"
  expect_held "$code"
done
expect_line "keys 1C 9C"
expect_held 1C
expect_held 9C
buttons=$(awk '$1 == "buttons" { printf "%s ", $2 }' "$probe_out")
[ "$buttons" = "0 1 0 2 0 4 0 " ] || e2e_fail "buttons read as: $buttons"
echo "input_keys_mouse: ok"
