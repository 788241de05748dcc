#!/usr/bin/env bash
# The title screen shows its four texts in the brush face, in their places:
# a screenshot of the game's client area is compared with a reviewed
# reference picture, text by text. The game runs twice, under the Japanese
# locale and under a western one (code page 1252), and must look the same.
source "$(dirname "$0")/lib.sh" "$1"
reference="$MIREL_ROOT/tests/e2e/reference/title.png"
[ -f "$reference" ] || e2e_fail "no reference picture $reference"
# The four texts: name and box (x y width height) in client pixels.
regions=(
  "くるみっこ 60 40 580 125"
  "くりっくですたーと 90 190 550 75"
  "その男の娘に思い人在り！ 170 272 300 36"
  "その思い成就させるべく… 20 342 620 40"
)

# Starts the game in folder $1 under locale $2 (like e2e_start_game).
start_game_in_locale() {
  (
    status_file="$E2E_BUILD_DIR/testrun/e2e-exit-$BASHPID"
    rm -f "$status_file"
    status=0
    cd "$1" && LANG="$2" LC_ALL="$2" wine "$E2E_BUILD_DIR/kurumikko.exe" || status=$?
    echo "$status" >"$status_file"
  ) &
  E2E_PID=$!
  E2E_STARTED+=("$E2E_PID")
}

# The client area (640 × 480 inside the window's one-pixel edge) into $2.
client_shot() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage png:- 2>/dev/null |
    convert png:- -gravity center -crop 640x480+0+0 +repage "$2"
}

# Pixels brighter than mid-grey in a box of a picture.
bright_pixels() {
  convert "$1" -crop "$2" +repage -colorspace gray -threshold 50% -format "%[fx:mean*w*h]" info: |
    awk '{ printf "%d", $1 }' || echo 0
}

# Differing pixels of a box between two pictures (ImageMagick's policy
# refuses /dev/fd, so the boxes go through files).
differing_pixels() {
  local a="$E2E_BUILD_DIR/testrun/title-box-a.png" b="$E2E_BUILD_DIR/testrun/title-box-b.png"
  convert "$1" -crop "$3" +repage "$a" && convert "$2" -crop "$3" +repage "$b" || { echo 999999; return; }
  # compare's status tells whether they differ: the count is what matters.
  compare -metric AE -fuzz 3% "$a" "$b" null: 2>&1 | awk '{ printf "%d", $1 }' || true
}

check_locale() {
  local lang=$1 dir wid shot previous stable=0 ok
  dir=$(e2e_workdir "title-$lang" data)
  start_game_in_locale "$dir" "$lang"
  wid=$(e2e_find_window 120)
  [ -n "$wid" ] || e2e_fail "$lang: no window"
  shot="$dir/title.png"
  previous="$dir/previous.png"
  # Loading takes a while: wait until every text is lit and the frame holds still.
  local start=$SECONDS
  while [ $((SECONDS - start)) -lt 240 ]; do
    sleep 1
    client_shot "$wid" "$shot" 2>/dev/null && [ -s "$shot" ] || continue
    ok=1
    for region in "${regions[@]}"; do
      read -r _ x y w h <<<"$region"
      [ "$(bright_pixels "$shot" "${w}x${h}+${x}+${y}")" -gt 50 ] || { ok=0; break; }
    done
    if [ "$ok" = 1 ] && [ -f "$previous" ] && [ "$(differing_pixels "$shot" "$previous" 640x480+0+0)" = 0 ]; then
      stable=1
      break
    fi
    [ "$ok" = 1 ] && cp "$shot" "$previous"
  done
  [ "$stable" = 1 ] || e2e_fail "$lang: the title texts did not appear"
  for region in "${regions[@]}"; do
    read -r name x y w h <<<"$region"
    diff=$(differing_pixels "$shot" "$reference" "${w}x${h}+${x}+${y}")
    [ "$diff" -le 10 ] || e2e_fail "$lang: \"$name\" differs from the reference in $diff pixels (see $shot)"
  done
  diff=$(differing_pixels "$shot" "$reference" 640x480+0+0)
  [ "$diff" -le 40 ] || e2e_fail "$lang: the screen differs from the reference in $diff pixels (see $shot)"
  e2e_close_window "$wid"
  status=$(e2e_wait_exit 60)
  [ "$status" = 0 ] || e2e_fail "$lang: exit status $status"
  if grep -q "フォントハンドル値が異常です\|フォントの作成に失敗しました" <<<"$(e2e_log_text "$dir")"; then
    e2e_fail "$lang: font failures in the log"
  fi
}

check_locale ja_JP.UTF-8
check_locale en_US.UTF-8
echo "title_screen: ok"
