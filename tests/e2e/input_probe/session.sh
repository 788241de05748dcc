# Sourced by the input end-to-end scripts after lib.sh: runs input_probe in a
# folder of its own and drives it with xdotool, waiting each time until the
# probe has read what was done (it answers at its own frame pace, which is
# slow on a loaded machine). Sets probe_out, probe_wid, cx, cy.

# probe_start NAME [ARGS]
probe_start() {
  local dir
  dir=$(e2e_workdir "$1")
  probe_out="$dir/probe.txt"
  (cd "$dir" && exec "$MIREL_ROOT/tools/wine.sh" "$E2E_BUILD_DIR/input_probe.exe" "${@:2}") &
  E2E_PID=$!
  probe_wid=$(e2e_find_window 60)
  [ -n "$probe_wid" ] || e2e_fail "no main window appeared"
  wait_for_line "buttons 0"
  read -r _ cx cy < <(head -n1 "$probe_out")
  # The X keyboard focus stays with the window while the pointer wanders off.
  xdotool mousemove --sync $((cx + 320)) $((cy + 240))
  xdotool windowfocus --sync "$probe_wid"
}

# Waits until the probe wrote at least $2 (default 1) lines matching $1 whole.
wait_for_line() {
  local want=${2:-1}
  for _ in $(seq 900); do
    (( $(grep -cx "$1" "$probe_out" 2>/dev/null || true) >= want )) && return 0
    kill -0 "$E2E_PID" 2>/dev/null || e2e_fail "the probe ended while waiting for '$1'"
    sleep 0.1
  done
  e2e_fail "the probe never read '$1'"
}

# hold_key XKEY CODE: holds the key until the probe has seen CODE on three
# frames, then lets it go and waits until it reads released.
hold_key() {
  xdotool keydown "$1"
  wait_for_line "hold3 $2"
  xdotool keyup "$1"
  wait_for_line "held $2 [0-9]*"
}

# click XBUTTON BIT: presses an X button (1 left, 2 middle, 3 right) until the
# probe reads BIT, then releases it until the probe reads no button again.
probe_released=1
click() {
  xdotool mousedown "$1"
  wait_for_line "buttons $2"
  xdotool mouseup "$1"
  probe_released=$((probe_released + 1))
  wait_for_line "buttons 0" "$probe_released"
}

# Closes the window and checks that the probe ends with status 0. Waited for
# here, not in a command substitution: only this shell can reap the program.
probe_close() {
  e2e_close_window "$probe_wid"
  for _ in $(seq 300); do
    kill -0 "$E2E_PID" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$E2E_PID" 2>/dev/null && e2e_fail "the probe did not end after its window was closed"
  local status=0
  wait "$E2E_PID" || status=$?
  [ "$status" = 0 ] || e2e_fail "exit status $status"
}

expect_line() { grep -qx "$1" "$probe_out" || e2e_fail "the probe never read '$1'"; }

# A key must have been seen on several consecutive frames.
expect_held() {
  local frames
  frames=$(awk -v code="$1" '$1 == "held" && $2 == code { print $3; exit }' "$probe_out")
  [ -n "$frames" ] || e2e_fail "key $1 was never released"
  (( frames >= 3 )) || e2e_fail "key $1 held only $frames frames"
}
