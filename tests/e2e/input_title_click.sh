#!/usr/bin/env bash
# The game's title screen stays as it is until the left button is pressed
# over it; then the game moves on to the stages and the picture changes.
source "$(dirname "$0")/lib.sh" "$1"
dir=$(e2e_workdir input_title_click data)
e2e_start_game "$dir"
wid=$(e2e_find_window 60)
[ -n "$wid" ] || e2e_fail "no main window appeared"

# The start-up ends with this line; the title is drawn from then on.
for _ in $(seq 1200); do
  iconv -f CP932 -t UTF-8 "$dir/Log.txt" 2>/dev/null | grep -q "文字コードバッファの初期化を行います... 完了しました" && break
  kill -0 "$E2E_PID" 2>/dev/null || e2e_fail "the game ended during start-up"
  sleep 0.1
done
xdotool mousemove --window "$wid" --sync 320 240
sleep 3

shot() { import -window "$wid" "$dir/$1.png" 2>/dev/null; }
# Pixels that differ between two shots.
differing() { compare -metric AE "$dir/$1.png" "$dir/$2.png" null: 2>&1 | cut -d' ' -f1; }

shot title1
sleep 2
shot title2
[ "$(differing title1 title2)" = 0 ] || e2e_fail "the title changed without a click"

# Held until the picture changes: the game polls the button once per frame.
xdotool mousedown 1
changed=0
for _ in $(seq 60); do
  sleep 1
  shot after
  if [ "$(differing title1 after)" != 0 ]; then changed=1; break; fi
  kill -0 "$E2E_PID" 2>/dev/null || break
done
xdotool mouseup 1
(( changed )) || e2e_fail "a left click did not take the game past its title"

python3 "$(dirname "$0")/wm_standin.py" close "$wid"
for _ in $(seq 300); do
  kill -0 "$E2E_PID" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$E2E_PID" 2>/dev/null && e2e_fail "the game did not end after its window was closed"
status=0
wait "$E2E_PID" || status=$?
[ "$status" = 0 ] || e2e_fail "exit status $status"
echo "input_title_click: ok"
