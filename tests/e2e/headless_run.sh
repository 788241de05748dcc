#!/usr/bin/env bash
# The README's run command on a machine without a display: ./run.sh builds
# and then runs tools/run/headless-run.sh, which plays the game's first moments in
# a virtual display, saves the title, the first stage's explanation and the
# first stage at play, closes the window and names the pictures and the log.
source "$(dirname "$0")/lib.sh" "$1"
dir=$(e2e_workdir headless_run)
status=0
output=$(MIREL_BUILD_DIR="$E2E_BUILD_DIR" MIREL_SCREENSHOTS="$dir" DISPLAY= \
  bash "$MIREL_ROOT/tools/run/headless-run.sh" 2>&1) || status=$?
echo "$output"
[ "$status" = 0 ] || e2e_fail "headless-run.sh ended with status $status"
grep -q "The game ended normally (exit code 0)" <<<"$output" || e2e_fail "no normal end reported"
grep -qF "Log: $MIREL_ROOT/Log.txt" <<<"$output" || e2e_fail "the log's path is not given"
for f in title first-stage-explanation first-stage; do
  [ "$(identify -format %wx%h "$dir/$f.png" 2>/dev/null)" = 640x480 ] || e2e_fail "no 640x480 $f.png"
  grep -q "^  $f.png$" <<<"$output" || e2e_fail "$f.png is not named"
done

# Pixels that differ by more than a little between two pictures.
differing() { compare -metric AE -fuzz 6% "$1" "$2" null: 2>&1 | awk '{ printf "%d", $1 }' || true; }
(( $(differing "$dir/title.png" "$MIREL_ROOT/tests/e2e/reference/title.png") <= 40 )) ||
  e2e_fail "the title picture is not the title screen"
# The stage at play is its background but for the player and the texts; its
# explanation card covers most of it.
background="$MIREL_ROOT/file/picture/back_get.png"
(( $(differing "$dir/first-stage.png" "$background") < 640 * 480 / 8 )) ||
  e2e_fail "first-stage.png does not show stage get"
(( $(differing "$dir/first-stage-explanation.png" "$background") > 640 * 480 / 2 )) ||
  e2e_fail "first-stage-explanation.png does not show the explanation"

e2e_log_text "$MIREL_ROOT" | tail -n 3 | grep -q "Total size:" || e2e_fail "Log.txt does not end with the memory report"
echo "headless_run: ok"
