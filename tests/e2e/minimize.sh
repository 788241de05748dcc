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
# Times the main thread went to sleep and woke again: a running frame loop
# sleeps and yields towards every frame's deadline, about 800 times a second
# here, while the minimized window's pump wakes about 150 times. (Processor time
# says less of a running loop: the pacer's sleeps leave it a few percent of a
# core.)
wakeups() { awk '/^(non)?voluntary_ctxt_switches/ { n += $2 } END { print n }' "/proc/$game/task/$game/status"; }
# "ticks wake-ups" in 4 seconds.
activity_in_4s() {
  local ticks wakes
  ticks=$(cpu_ticks) wakes=$(wakeups)
  sleep 4
  echo "$(( $(cpu_ticks) - ticks )) $(( $(wakeups) - wakes ))"
}

sleep 1
read -r running running_wakeups < <(activity_in_4s)
(( running_wakeups >= 1200 )) ||
  e2e_fail "the frame loop does not seem to run: $running_wakeups wake-ups ($running ticks) in 4 s"

python3 "$here/wm_standin.py" iconify "$wid"
sleep 2
read -r minimized minimized_wakeups < <(activity_in_4s)
(( minimized <= 8 )) || e2e_fail "minimized, the frame loop's thread still used $minimized ticks in 4 s"

python3 "$here/wm_standin.py" restore "$wid"
sleep 2
read -r restored restored_wakeups < <(activity_in_4s)
(( restored_wakeups >= 1200 )) ||
  e2e_fail "restored, the frame loop did not go on: $restored_wakeups wake-ups ($restored ticks) in 4 s"

python3 "$here/wm_standin.py" close "$wid"
status=$(e2e_wait_exit 30)
[ "$status" = 0 ] || e2e_fail "exit status $status"
echo "minimize: ok (ticks and wake-ups in 4 s: running $running/$running_wakeups," \
  "minimized $minimized/$minimized_wakeups, restored $restored/$restored_wakeups)"
