# Sourced: mirel_start_xvfb starts a private Xvfb (unless one of ours is up)
# and exports DISPLAY. The server stays up for later runs; the display number
# is kept in the cache so every script shares it.
mirel_start_xvfb() {
  local numfile="$MIREL_CACHE/xvfb-display" n
  mkdir -p "$MIREL_CACHE"
  if [ -f "$numfile" ]; then
    n=$(cat "$numfile")
    if xdpyinfo -display ":$n" >/dev/null 2>&1; then export DISPLAY=":$n"; return 0; fi
  fi
  for n in $(seq 90 120); do
    [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    disown
    for _ in $(seq 50); do
      xdpyinfo -display ":$n" >/dev/null 2>&1 && { echo "$n" > "$numfile"; export DISPLAY=":$n"; return 0; }
      sleep 0.1
    done
  done
  echo "xvfb: could not start a virtual display" >&2
  return 1
}
