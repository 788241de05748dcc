# Sourced by the end-to-end scripts: a virtual display, the game started in a
# folder of the test's own, and the ways a person ends it.
set -euo pipefail
E2E_BUILD_DIR="$(cd "${1:?usage: script BUILD_DIR}" && pwd)"
source "$(dirname "${BASH_SOURCE[0]}")/../../tools/env.sh"
source "$MIREL_ROOT/tools/xvfb.sh"
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  unset DISPLAY
  mirel_start_xvfb
fi

e2e_fail() { echo "FAIL: $*" >&2; exit 1; }

# A fresh working folder; with "data" the game's file/ folder is linked in.
e2e_workdir() {
  local dir="$E2E_BUILD_DIR/testrun/e2e-$1"
  rm -rf "$dir"
  mkdir -p "$dir"
  if [ "${2:-}" = data ]; then ln -s "$MIREL_ROOT/file" "$dir/file"; fi
  echo "$dir"
}

# Starts the game in the background in folder $1; sets E2E_PID.
e2e_start_game() {
  (cd "$1" && exec "$MIREL_ROOT/tools/wine.sh" "$E2E_BUILD_DIR/kurumikko.exe") &
  E2E_PID=$!
}

# The main window's X id, waiting up to $1 seconds (empty when none appeared).
e2e_find_window() {
  local limit=$(( ${1:-20} * 10 )) wid=""
  for _ in $(seq "$limit"); do
    wid=$(xdotool search --class "D123987X" 2>/dev/null | head -n1 || true)
    [ -n "$wid" ] && { echo "$wid"; return 0; }
    kill -0 "$E2E_PID" 2>/dev/null || return 0
    sleep 0.1
  done
}

# Waits up to $1 seconds for the game to end; prints its exit code (or "timeout").
e2e_wait_exit() {
  local limit=$(( ${1:-30} * 10 ))
  for _ in $(seq "$limit"); do
    if ! kill -0 "$E2E_PID" 2>/dev/null; then
      local status=0
      wait "$E2E_PID" || status=$?
      echo "$status"
      return 0
    fi
    sleep 0.1
  done
  kill "$E2E_PID" 2>/dev/null || true
  echo timeout
}

# The log as UTF-8 text.
e2e_log_text() { iconv -f CP932 -t UTF-8 "$1/Log.txt"; }

# Closes the window as its close button would (WM_CLOSE through the window
# manager protocol): with no window manager running, xdotool sends the
# keyboard shortcut to the focused window.
e2e_close_window() {
  xdotool windowfocus --sync "$1" 2>/dev/null || true
  xdotool key --window "$1" alt+F4 2>/dev/null || true
}
