#!/usr/bin/env bash
# While its window is minimized the game's frame loop waits inside the message
# pump, sleeping: its thread uses next to no processor time. Restored, the
# loop runs again, drawing every frame.
source "$(dirname "$0")/lib.sh" "$1"
here="$(cd "$(dirname "$0")" && pwd)"
dir=$(e2e_workdir minimize)
e2e_start_game "$dir"
wid=$(e2e_find_window 20)
[ -n "$wid" ] || e2e_fail "no main window appeared"
# The window appears half way through the start-up; measure the frame loop.
e2e_wait_started "$dir" 60 || e2e_fail "the game did not finish starting"

# Clock ticks (1/100 s) of processor time the game's main thread, which runs
# the frame loop, used in 4 seconds. (The process as a whole goes on using a
# little: a windowed program keeps its sound output running while inactive.)
game=$(e2e_game_pid)
[ -n "$game" ] || e2e_fail "the game's process is gone"
cpu_ticks() { sed 's/.*) //' "/proc/$game/task/$game/stat" | awk '{print $12 + $13}'; }
ticks_in_4s() {
  local before after
  before=$(cpu_ticks)
  sleep 4
  after=$(cpu_ticks)
  echo $(( after - before ))
}

sleep 1
running=$(ticks_in_4s)
(( running >= 20 )) || e2e_fail "the frame loop does not seem to run: $running ticks in 4 s"

python3 "$here/wm_standin.py" iconify "$wid"
sleep 2
minimized=$(ticks_in_4s)
(( minimized <= 8 )) || e2e_fail "minimized, the frame loop's thread still used $minimized ticks in 4 s"

python3 "$here/wm_standin.py" restore "$wid"
sleep 2
restored=$(ticks_in_4s)
(( restored >= 20 )) || e2e_fail "restored, the frame loop did not go on: $restored ticks in 4 s"

python3 "$here/wm_standin.py" close "$wid"
status=$(e2e_wait_exit 30)
[ "$status" = 0 ] || e2e_fail "exit status $status"
echo "minimize: ok (ticks in 4 s: running $running, minimized $minimized, restored $restored)"
