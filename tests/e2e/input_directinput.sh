#!/usr/bin/env bash
# Keyboard and mouse buttons end to end through DirectInput (the path older
# Windows take, chosen here with the newer-Windows setting): keys pressed on
# the X display read as the keyboard reports them, so the main Enter and the
# numeric pad's Enter are told apart; the buttons come from the mouse device.
source "$(dirname "$0")/lib.sh" "$1"
source "$(dirname "$0")/input_probe/session.sh"
probe_start input_directinput dinput

hold_key 1 02
hold_key 0 0B
hold_key Up C8
hold_key Down D0
hold_key Return 1C
hold_key KP_Enter 9C
click 1 1
click 3 2
click 2 4
probe_close

for code in 02 0B C8 D0; do
  expect_line "keys $code"
  expect_held "$code"
done
expect_line "keys 1C"
expect_line "keys 9C"
grep -qx "keys 1C 9C" "$probe_out" && e2e_fail "Enter filled both codes on the DirectInput path"
buttons=$(awk '$1 == "buttons" { printf "%s ", $2 }' "$probe_out")
[ "$buttons" = "0 1 0 2 0 4 0 " ] || e2e_fail "buttons read as: $buttons"
grep -q "DirectInput 関連の初期化は正常に終了しました" <(e2e_log_text "$(dirname "$probe_out")") ||
  e2e_fail "input was not set up through DirectInput"
echo "input_directinput: ok"
