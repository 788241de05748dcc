#!/usr/bin/env bash
# Runs the game in a virtual display for a short while, as a person would
# play its first moments: waits for the title and saves a picture of it,
# clicks to start, saves the first stage's explanation and then the first
# stage at play, closes the window and says where everything is.
# Pictures go to $MIREL_SCREENSHOTS (default: screenshots/ in the project).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../env.sh"
source "$MIREL_ROOT/tools/run/xvfb.sh"
unset DISPLAY
mirel_start_xvfb
shots="${MIREL_SCREENSHOTS:-$MIREL_ROOT/screenshots}"
mkdir -p "$shots"
shots="$(cd "$shots" && pwd)"
rm -f "$shots/title.png" "$shots/first-stage-explanation.png" "$shots/first-stage.png"
output="$shots/game-output.txt"
cd "$MIREL_ROOT"
rm -f Log.txt
echo "No display found: running the game in a virtual display ($DISPLAY)."

# Wine's own messages (and libraries' remarks on stderr) go to a file: the
# game reports in its log.
tools/wine.sh "$BUILD_DIR/kurumikko.exe" >"$output" 2>&1 &
game=$!
running() { kill -0 "$game" 2>/dev/null; }
stop_game() { kill "$game" 2>/dev/null || true; }
trap stop_game EXIT

# The game's 640 × 480 screen: the window's client area, inside its edge.
client=""
find_client() {
  local info width height left top
  info=$(xwininfo -id "$1") || return 1
  width=$(sed -n 's/^ *Width: //p' <<<"$info")
  height=$(sed -n 's/^ *Height: //p' <<<"$info")
  left=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
  top=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
  client="640x480+$((left + (width - 640) / 2))+$((top + (height - 480) / 2))"
}
shot() { /usr/bin/import -window root -crop "$client" +repage "$1" 2>/dev/null; }
# A fingerprint of what the screen shows now.
screen_sum() { /usr/bin/import -window root -crop "$client" +repage rgb:- 2>/dev/null | md5sum; }
# Waits up to $2 seconds for the screen to differ from fingerprint $1.
wait_change() {
  for _ in $(seq $(($2 * 5))); do
    [ "$(screen_sum)" != "$1" ] && return 0
    running || return 1
    sleep 0.2
  done
  return 1
}

wid=""
for _ in $(seq 300); do
  wid=$(xdotool search --name '^Mirel$' 2>/dev/null | head -n1 || true)
  [ -n "$wid" ] && break
  running || break
  sleep 0.2
done
ok=0
if [ -n "$wid" ] && find_client "$wid"; then
  # The title is drawn once the engine has finished starting (its log's last start-up line).
  for _ in $(seq 600); do
    iconv -f CP932 -t UTF-8 Log.txt 2>/dev/null | grep -q "文字コードバッファの初期化を行います... 完了しました" && break
    running || break
    sleep 0.2
  done
  sleep 2
  shot "$shots/title.png"
  title=$(screen_sum)
  # The left button, held until the game moves on (it looks once a frame).
  xdotool mousemove --window "$wid" 320 240 mousedown 1
  wait_change "$title" 30 || true
  xdotool mouseup 1
  sleep 1
  shot "$shots/first-stage-explanation.png"
  # The explanation stays five seconds (300 frames), then the stage runs.
  if wait_change "$(screen_sum)" 120; then
    sleep 1
    shot "$shots/first-stage.png"
    ok=1
  fi
  # No window manager runs here: the close a window manager would send (not
  # Alt+F4, whose key releases would reach no window once it has gone).
  python3 "$MIREL_ROOT/tests/e2e/wm_standin.py" close "$wid" || true
fi
status=0
for _ in $(seq 300); do
  running || break
  sleep 0.1
done
if running; then
  echo "The game did not end after its window was closed: stopping it."
  stop_game
fi
wait "$game" || status=$?
trap - EXIT

if [ "$status" = 0 ]; then
  echo "The game ended normally (exit code 0)."
else
  echo "The game ended with exit code $status."
fi
if [ -n "$wid" ]; then
  echo "Screenshots in $shots:"
  for f in title.png first-stage-explanation.png first-stage.png; do
    [ -f "$shots/$f" ] && echo "  $f"
  done
else
  echo "No game window appeared; Wine's messages are in $output."
fi
echo "Log: $MIREL_ROOT/Log.txt (Japanese, code page 932: iconv -f CP932 -t UTF-8 Log.txt)"
echo "Wine's own messages: $output"
[ "$status" = 0 ] && [ "$ok" = 1 ]
