#!/usr/bin/env bash
# The game's pictures shipped as file/picture.MRA: the built mireltool packs
# the repository's file/picture, and the game runs in a folder that has the
# archive and file/music but no file/picture folder. Its log must report no
# picture (or sound) that failed to load, and the title and the first stage's
# opening screen must look exactly as in a run with the folder.
source "$(dirname "$0")/lib.sh" "$1"

# Pixels that differ between two pictures (colour steps of the scaled drawing
# are the same in both runs, so any difference is a different picture).
differing() { compare -metric AE -fuzz 2% "$1" "$2" null: 2>&1 | awk '{ printf "%d", $1 }' || true; }

# Shots of window $1 into $2 until one equals the one before and `$3 $2`
# accepts it, for at most $4 seconds; 1 when none held still.
wait_still() {
  local previous="$2.previous" start=$SECONDS
  rm -f "$previous"
  while [ $((SECONDS - start)) -lt "$4" ]; do
    sleep 0.2
    e2e_client_shot "$1" "$2" || continue
    $3 "$2" || continue
    [ -f "$previous" ] && [ "$(differing "$2" "$previous")" = 0 ] && return 0
    cp "$2" "$previous"
  done
  return 1
}
# The title shows its name text; the first stage opens with its explanation
# over its background, a picture that fills the screen.
shows_title() { [ "$(e2e_lit_pixels "$1" 50% 580x125+60+40)" -gt 50 ]; }
shows_stage() { [ "$(e2e_lit_pixels "$1" 4%)" -gt 150000 ]; }

# Runs the game in folder $1 and leaves shots of the title ($1/title.png) and
# of the first stage's opening screen ($1/stage.png), each taken once the
# screen holds still. With "stop" as $2 the game is stopped after the shots
# (the reference run: its loading is over by then) instead of being closed.
run_game() {
  local dir=$1 wid status failures game
  e2e_start_game "$dir"
  wid=$(e2e_find_window 60)
  [ -n "$wid" ] || e2e_fail "$dir: no window"
  e2e_wait_started "$dir" 60 || e2e_fail "$dir: the game did not start"
  xdotool mousemove --window "$wid" --sync 320 240
  wait_still "$wid" "$dir/title.png" shows_title 90 || e2e_fail "$dir: the title did not appear"
  # Held until the picture changes: the game polls the button once per frame.
  # The explanation stays for five seconds.
  xdotool mousedown 1
  wait_still "$wid" "$dir/stage.png" shows_stage 20 || {
    xdotool mouseup 1
    e2e_fail "$dir: the first stage did not show after a click (see $dir/stage.png)"
  }
  xdotool mouseup 1
  if [ "${2:-}" = stop ]; then
    game=$(e2e_game_pid)
    [ -n "$game" ] && kill "$game" 2>/dev/null || true
    e2e_wait_exit 30 >/dev/null
  else
    e2e_close_window "$wid"
    status=$(e2e_wait_exit 60)
    [ "$status" = 0 ] || e2e_fail "$dir: exit status $status"
  fi
  failures=$(e2e_load_failures "$dir")
  [ -z "$failures" ] || e2e_fail "$dir: load failures in the log:"$'\n'"$failures"
}

with_folder=$(e2e_workdir picture-folder data)
with_archive=$(e2e_workdir picture-archive)
mkdir "$with_archive/file"
ln -s "$MIREL_ROOT/file/music" "$with_archive/file/music"
(cd "$with_archive" && "$MIREL_ROOT/tools/wine.sh" "$E2E_BUILD_DIR/mireltool.exe" pack \
  "Z:$MIREL_ROOT/file/picture" "file/picture.MRA") || e2e_fail "mireltool pack failed"
[ -s "$with_archive/file/picture.MRA" ] || e2e_fail "no file/picture.MRA was written"
[ ! -e "$with_archive/file/picture" ] || e2e_fail "the archive run has a file/picture folder"
listed=$(cd "$with_archive" && "$MIREL_ROOT/tools/wine.sh" "$E2E_BUILD_DIR/mireltool.exe" list "file/picture.MRA" |
  grep -c -i '\.png')
pictures=$(find "$MIREL_ROOT/file/picture" -maxdepth 1 -iname '*.png' | wc -l)
[ "$listed" = "$pictures" ] || e2e_fail "the archive lists $listed pictures, the folder has $pictures"

run_game "$with_folder" stop
run_game "$with_archive"
for screen in title stage; do
  diff=$(differing "$with_folder/$screen.png" "$with_archive/$screen.png")
  [ "$diff" = 0 ] ||
    e2e_fail "the $screen differs in $diff pixels with the archive (see $with_archive/$screen.png, $with_folder/$screen.png)"
done
echo "picture_archive: ok"
