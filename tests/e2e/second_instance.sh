#!/usr/bin/env bash
# A second copy of the game, started while the first runs, finds the first
# one's window, logs so and ends with -1; the first goes on and ends normally.
source "$(dirname "$0")/lib.sh" "$1"
first_dir=$(e2e_workdir second-instance-1)
second_dir=$(e2e_workdir second-instance-2)
e2e_start_game "$first_dir"
first=$E2E_PID
wid=$(e2e_find_window 20)
[ -n "$wid" ] || e2e_fail "no main window appeared"

e2e_start_game "$second_dir"
second=$E2E_PID
status=$(e2e_wait_exit 30)
# WinMain's -1 is exit code 255 to the shell.
[ "$status" = 255 ] || e2e_fail "second copy: exit status $status, expected 255"
second_log=$(e2e_log_text "$second_dir")
grep -q "ソフトの二重起動検査... 二重起動されています、ソフトを終了します" <<<"$second_log" ||
  e2e_fail "second copy did not log the second-instance line"
grep -q "ウインドウの作成" <<<"$second_log" && e2e_fail "second copy made a window"

E2E_PID=$first
kill -0 "$first" 2>/dev/null || e2e_fail "the first copy ended too"
e2e_close_window "$wid"
status=$(e2e_wait_exit 30)
[ "$status" = 0 ] || e2e_fail "first copy: exit status $status"
echo "second_instance: ok"
