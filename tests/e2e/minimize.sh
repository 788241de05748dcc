#!/usr/bin/env bash
# While its window is minimized the game's frame loop waits inside the message
# pump, sleeping: the process uses next to no processor time. Restored, the
# loop runs again. (Until graphics pace the loop by the display, the running
# loop takes all the processor time it gets, which makes the two states easy
# to tell apart.)
source "$(dirname "$0")/lib.sh" "$1"
here="$(cd "$(dirname "$0")" && pwd)"
dir=$(e2e_workdir minimize)
e2e_start_game "$dir"
wid=$(e2e_find_window 20)
[ -n "$wid" ] || e2e_fail "no main window appeared"

# Clock ticks (1/100 s) of processor time the game used in 2 seconds.
game=$(e2e_game_pid)
[ -n "$game" ] || e2e_fail "the game's process is gone"
cpu_ticks() { sed 's/.*) //' "/proc/$game/stat" | awk '{print $12 + $13}'; }
ticks_in_2s() {
  local before after
  before=$(cpu_ticks)
  sleep 2
  after=$(cpu_ticks)
  echo $(( after - before ))
}

sleep 1
running=$(ticks_in_2s)
(( running >= 20 )) || e2e_fail "the frame loop does not seem to run: $running ticks in 2 s"

python3 "$here/wm_standin.py" iconify "$wid"
sleep 1
minimized=$(ticks_in_2s)
(( minimized <= 10 )) || e2e_fail "minimized, the game still used $minimized ticks in 2 s"

python3 "$here/wm_standin.py" restore "$wid"
sleep 1
restored=$(ticks_in_2s)
(( restored >= 20 )) || e2e_fail "restored, the frame loop did not go on: $restored ticks in 2 s"

python3 "$here/wm_standin.py" close "$wid"
status=$(e2e_wait_exit 30)
[ "$status" = 0 ] || e2e_fail "exit status $status"
echo "minimize: ok (ticks in 2 s: running $running, minimized $minimized, restored $restored)"
