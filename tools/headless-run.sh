#!/usr/bin/env bash
# Runs the game in a virtual display for a short while, saves screenshots and
# ends it as a user would (closing the window), then says where to look.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
source "$MIREL_ROOT/tools/xvfb.sh"
unset DISPLAY
mirel_start_xvfb
shots="${MIREL_SCREENSHOTS:-$MIREL_ROOT/screenshots}"
mkdir -p "$shots"
cd "$MIREL_ROOT"
echo "No display found: running the game in a virtual display ($DISPLAY)."
tools/wine.sh "$BUILD_DIR/kurumikko.exe" &
game=$!
wid=""
for _ in $(seq 100); do
  wid=$(xdotool search --name '^Mirel$' 2>/dev/null | head -n1 || true)
  [ -n "$wid" ] && break
  kill -0 $game 2>/dev/null || break
  sleep 0.1
done
if [ -n "$wid" ]; then
  sleep 3
  /usr/bin/import -window root "$shots/title.png" 2>/dev/null || true
  xdotool mousemove --window "$wid" 320 240 mousedown 1 sleep 0.3 mouseup 1
  sleep 3
  /usr/bin/import -window root "$shots/first-stage.png" 2>/dev/null || true
  # No window manager runs here: the window's own shortcut closes it.
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
  xdotool key --window "$wid" alt+F4 || true
fi
set +e
wait $game
status=$?
set -e
echo "The game ended with exit code $status."
[ -n "$wid" ] && echo "Screenshots: $shots/title.png, $shots/first-stage.png"
echo "Log: $MIREL_ROOT/Log.txt"
