# Sourced by the end-to-end scripts: a virtual display, the game started in a
# folder of the test's own, and the ways a person ends it.
set -euo pipefail
E2E_BUILD_DIR="$(cd "${1:?usage: script BUILD_DIR}" && pwd)"
source "$(dirname "${BASH_SOURCE[0]}")/../../tools/env.sh"
source "$MIREL_ROOT/tools/run/xvfb.sh"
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

# Starts the game in the background in folder $1 (under locale $2 when given,
# else the project's Japanese one); sets E2E_PID, which names this run of the
# game for the functions below. Its exit status is written to a file, because
# a command substitution cannot wait for the game (it is not the
# substitution's child). A game still running when the script ends is stopped.
# E2E_GAME_EXE names another program to start in the game's place.
E2E_STARTED=()
e2e_start_game() {
  (
    status_file="$E2E_BUILD_DIR/testrun/e2e-exit-$BASHPID"
    rm -f "$status_file"
    status=0
    if [ -n "${2:-}" ]; then
      cd "$1" && LANG="$2" LC_ALL="$2" wine "${E2E_GAME_EXE:-$E2E_BUILD_DIR/kurumikko.exe}" || status=$?
    else
      cd "$1" && "$MIREL_ROOT/tools/wine.sh" "${E2E_GAME_EXE:-$E2E_BUILD_DIR/kurumikko.exe}" || status=$?
    fi
    echo "$status" >"$status_file"
  ) &
  E2E_PID=$!
  E2E_STARTED+=("$E2E_PID")
}

# The Linux process of the game itself (for /proc), empty once it has ended.
e2e_game_pid() { pgrep -P "${1:-$E2E_PID}" 2>/dev/null | head -n1 || true; }

e2e_stop_games() {
  local run game
  for run in "${E2E_STARTED[@]}"; do
    game=$(e2e_game_pid "$run")
    [ -n "$game" ] && kill "$game" 2>/dev/null || true
  done
  return 0
}
trap e2e_stop_games EXIT

# The main window's X id, waiting up to $1 seconds (empty when none appeared).
e2e_find_window() {
  local limit=$(( ${1:-20} * 10 )) wid=""
  for _ in $(seq "$limit"); do
    # Wine names the X window after the window's title (its X class is the program's file name).
    wid=$(xdotool search --name '^Mirel$' 2>/dev/null | head -n1 || true)
    [ -n "$wid" ] && { echo "$wid"; return 0; }
    kill -0 "$E2E_PID" 2>/dev/null || return 0
    sleep 0.1
  done
}

# Waits up to $2 seconds until the game in folder $1 has finished starting
# (the last line of the engine's start-up is in its log); 1 when it did not.
e2e_wait_started() {
  local limit=$(( ${2:-30} * 10 ))
  for _ in $(seq "$limit"); do
    [ -f "$1/Log.txt" ] && iconv -f CP932 -t UTF-8 "$1/Log.txt" 2>/dev/null |
      grep -q "文字コードバッファの初期化を行います... 完了しました" && return 0
    kill -0 "$E2E_PID" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# Waits up to $1 seconds for the game to end; prints its exit code (or "timeout").
e2e_wait_exit() {
  local limit=$(( ${1:-30} * 10 )) file="$E2E_BUILD_DIR/testrun/e2e-exit-$E2E_PID"
  for _ in $(seq "$limit"); do
    if [ -s "$file" ]; then
      cat "$file"
      return 0
    fi
    sleep 0.1
  done
  local game
  game=$(e2e_game_pid)
  [ -n "$game" ] && kill "$game" 2>/dev/null || true
  echo timeout
}

# The log as UTF-8 text.
e2e_log_text() { iconv -f CP932 -t UTF-8 "$1/Log.txt"; }

# The lines of the log in folder $1 that say a picture or a sound file could
# not be opened, read or decoded (empty when everything loaded).
e2e_load_failures() {
  e2e_log_text "$1" | grep -E "ファイル.*(失敗しました|がありません|できませんでした)|グラフィックの分割に失敗|ＰＣＭへの変換に失敗" || true
}

# The client area of window $1 (640 × 480 inside its one-pixel edge) into the
# picture file $2; non-zero when no shot could be taken.
e2e_client_shot() {
  import -window "$1" png:- 2>/dev/null | convert png:- -gravity center -crop 640x480+0+0 +repage "$2" 2>/dev/null
}

# Pixels of picture $1 brighter than $2 (a percentage) in the box $3
# (WxH+X+Y; the whole 640 × 480 when absent).
e2e_lit_pixels() {
  convert "$1" -crop "${3:-640x480+0+0}" +repage -colorspace gray -threshold "$2" -format "%[fx:mean*w*h]" info: |
    awk '{ printf "%d", $1 }' || echo 0
}

# Waits up to $2 seconds until window $1 shows the title's name text, which
# the game draws only once its pictures, sounds and fonts are loaded; the
# last shot is left in the picture file $3. 1 when it did not appear.
e2e_wait_title() {
  local start=$SECONDS
  while [ $((SECONDS - start)) -lt "$2" ]; do
    sleep 0.3
    e2e_client_shot "$1" "$3" || continue
    [ "$(e2e_lit_pixels "$3" 50% 580x125+60+40)" -gt 50 ] && return 0
    kill -0 "$E2E_PID" 2>/dev/null || return 1
  done
  return 1
}

# Closes the window as its close button would (WM_CLOSE through the window
# manager protocol). Not the keyboard shortcut: the window goes at once on the
# key press, its key releases reach no window, and Wine then keeps Alt and F4
# down for the next program in the same Wine session.
e2e_close_window() {
  python3 "$MIREL_ROOT/tests/e2e/wm_standin.py" close "$1" 2>/dev/null || true
}
