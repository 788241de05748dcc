#!/usr/bin/env bash
# Every example program runs in a folder of its own with its data beside it,
# draws a still frame (its --shot mode), saves it and ends by itself. The saved
# picture must match the example's reviewed reference picture, its log must
# report no file that failed to load, and each example's own log lines must
# be there. The examples' compiler must see no include folder but include/.
# Usage: examples.sh BUILD_DIR [NAME...]   (names limit the run to those examples;
# MIREL_UPDATE_REFERENCE=1 writes the shots as the new reference pictures, to be
# looked at before committing them).
source "$(dirname "$0")/lib.sh" "$1"
shift
examples_dir="$E2E_BUILD_DIR/examples"
reference_dir="$MIREL_ROOT/tests/e2e/reference/examples"

# A display with no 640 × 480 mode (the virtual display of the tests has only
# its own size) refuses full screen: the example must then say so and go on.
refused="the display refused full screen, staying in a window"
# name, differing pixels allowed, log lines that must be there (extended
# regular expressions, ; between lines).
table=(
  "sprites 100"
  "text 100"
  "input 100"
  "sound 100 sound example: loaded shout.wav, fire.mp3 and music.mp3;sound example: playing music and shout"
  "archive 100 archive example: every picture read from packed.MRA"
  "sprite_bench 100 sprite bench: [1-9][0-9]* sprites at 60 fps"
  "window_modes 100 window modes example: (now full screen|$refused);window modes example: (now in a window|$refused)"
  "async_loading 100 async loading example: every picture loaded"
  "transition 100 [[:space:]]*transition example: scenes drawn again after a new device"
  "first_game 100"
  "save_load 100 save/load example: saved the state and read it back"
  "story 100 story example: font file and background read from story.MRA"
)

# The box blanked in both pictures before they are compared: the bench's
# count, which differs from run to run.
mask_of() { [ "$1" = sprite_bench ] && echo "0,55 640,95" || true; }

[ "$(grep -v '^$' "$examples_dir/include_dirs.txt")" = "$MIREL_ROOT/include" ] ||
  e2e_fail "the examples see include folders other than include/: $(tr '\n' ' ' <"$examples_dir/include_dirs.txt")"

# Every line of the getting-started guide's code is a line of an example
# (all but the "// ..." lines that stand for what the guide leaves out).
while IFS= read -r line; do
  trimmed="${line#"${line%%[! ]*}"}"
  [ -z "$trimmed" ] || [[ "$trimmed" == "// ..."* ]] && continue
  grep -qF -- "$trimmed" "$MIREL_ROOT"/examples/*.cpp || e2e_fail "getting-started: no example has the line: $trimmed"
done < <(awk '/^```cpp/ { code = 1; next } /^```/ { code = 0 } code' "$MIREL_ROOT/docs/getting-started.md")

# Differing pixels between two pictures, after blanking the box $3 ("x0,y0 x1,y1")
# in both; $4 names the files in between.
differing() {
  local a="$4.a.png" b="$4.b.png" draw=""
  [ -n "$3" ] && draw="rectangle $3"
  convert "$1" -fill black ${draw:+-draw "$draw"} "$a" && convert "$2" -fill black ${draw:+-draw "$draw"} "$b" ||
    { echo 999999; return; }
  compare -metric AE -fuzz 3% "$a" "$b" null: 2>&1 | awk '{ printf "%d", $1 }' || true
}

# The window opens centred on the display: the pointer in the middle of the
# display reads the same position in the input example every run. (A busy
# display now and then refuses a client: a few tries.)
pointer_to_middle() {
  local size
  for _ in $(seq 10); do
    size=$(xdpyinfo 2>/dev/null | awk '/dimensions:/ { print $2 }') &&
      [ -n "$size" ] && xdotool mousemove "$((${size%x*} / 2))" "$((${size#*x} / 2))" 2>/dev/null && return 0
    sleep 0.5
  done
  e2e_fail "the pointer could not be moved"
}

# Runs example $1 in its shot mode and checks it (see the table). With
# "shipped" as $4 its folder holds file.MRA, packed from the examples' data by
# the built mireltool, instead of the file/ folder, as a game is shipped.
run_example() {
  local name=$1 allowed=$2 expected=$3 dir status shot reference diff line log
  dir=$(e2e_workdir "example-$name${4:+-$4}")
  if [ "${4:-}" = shipped ]; then
    "$MIREL_ROOT/tools/wine.sh" "$E2E_BUILD_DIR/mireltool.exe" pack "$examples_dir/file" "$dir/file.MRA" \
      >"$dir/pack.out" 2>&1 || e2e_fail "$name: mireltool pack failed (see $dir/pack.out)"
  else
    ln -s "$examples_dir/file" "$dir/file"
    ln -s "$examples_dir/packed.MRA" "$dir/packed.MRA"
    ln -s "$examples_dir/story.MRA" "$dir/story.MRA"
  fi
  shot="$dir/shot.png"
  [ "$name" = input ] && pointer_to_middle
  status=0
  (cd "$dir" && timeout 240 "$MIREL_ROOT/tools/wine.sh" "$examples_dir/example_$name.exe" --shot shot.png) \
    >"$dir/wine.out" 2>&1 || status=$?
  [ "$status" = 0 ] || e2e_fail "$name: exit status $status (see $dir)"
  [ -s "$shot" ] || e2e_fail "$name: no shot was saved"
  failures=$(e2e_load_failures "$dir")
  [ -z "$failures" ] || e2e_fail "$name: files failed to load: $failures"
  # The log is read whole first: grep -q ending a pipe early would make its
  # writer fail under pipefail, and a line that is there would read as missing.
  log=$(e2e_log_text "$dir" | tr -d "\r")
  if grep -q "フォントハンドル値が異常です\|フォントの作成に失敗しました" <<<"$log"; then
    e2e_fail "$name: font failures in the log"
  fi
  if [ -n "$expected" ]; then
    IFS=';' read -ra lines <<<"$expected"
    for line in "${lines[@]}"; do
      grep -qE "^[0-9]+:$line\$" <<<"$log" || e2e_fail "$name: the log lacks \"$line\""
    done
  fi
  reference="$reference_dir/$name.png"
  if [ "${MIREL_UPDATE_REFERENCE:-}" = 1 ] && [ -z "${4:-}" ]; then
    mkdir -p "$reference_dir"
    cp "$shot" "$reference"
  fi
  [ -f "$reference" ] || e2e_fail "$name: no reference picture $reference"
  diff=$(differing "$shot" "$reference" "$(mask_of "$name")" "$dir/compare")
  [ "$diff" -le "$allowed" ] || e2e_fail "$name: the shot differs from the reference in $diff pixels (see $shot)"
  echo "$name${4:+ ($4)}: ok ($diff pixels differ)"
}

# Run as a person runs it (no --shot), the first game ends with status 0 when
# its window is closed as a window manager closes it.
check_closing() {
  local dir wid="" status_file
  dir=$(e2e_workdir "example-first_game-close")
  ln -s "$examples_dir/file" "$dir/file"
  status_file="$dir/exit-status"
  (
    status=0
    cd "$dir" && "$MIREL_ROOT/tools/wine.sh" "$examples_dir/example_first_game.exe" || status=$?
    echo "$status" >"$status_file"
  ) &
  E2E_PID=$!
  E2E_STARTED+=("$E2E_PID")
  e2e_wait_started "$dir" 120 || e2e_fail "first_game: the engine did not start"
  for _ in $(seq 600); do
    wid=$(xdotool search --name '^My first Mirel game$' 2>/dev/null | head -n1 || true)
    [ -n "$wid" ] && break
    sleep 0.1
  done
  [ -n "$wid" ] || e2e_fail "first_game: no window"
  e2e_close_window "$wid"
  for _ in $(seq 600); do
    [ -s "$status_file" ] && break
    sleep 0.1
  done
  [ "$(cat "$status_file" 2>/dev/null)" = 0 ] || e2e_fail "first_game: exit status $(cat "$status_file" 2>/dev/null || echo none) after closing its window"
  echo "first_game (closed): ok"
}

for row in "${table[@]}"; do
  read -r name allowed expected <<<"$row"
  if [ $# -gt 0 ] && ! printf '%s\n' "$@" | grep -qx "$name"; then continue; fi
  run_example "$name" "$allowed" "$expected"
  # The first game of the getting-started guide, shipped with its data in an
  # archive, must look the same.
  if [ "$name" = first_game ]; then
    run_example "$name" "$allowed" "$expected" shipped
    check_closing
  fi
done
echo "examples: ok"
