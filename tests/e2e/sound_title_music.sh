#!/usr/bin/env bash
# What the game plays, read back from the capture sink: the title music plays
# to its end and goes on, sample for sample, at its loop start (4.091 s,
# sample 180413) without ever being started again (IsSoundPlaying stays 1, or
# the game would restart it from its beginning); the first click stops it and
# the stage music starts and plays on its own. The reference PCM comes from
# the engine's converters through mireltool.
source "$(dirname "$0")/lib.sh" "$1"
dir=$(e2e_workdir sound_title_music data)
export MIREL_SOUND_CAPTURE="$dir/capture.raw"
rm -f "$MIREL_SOUND_CAPTURE"
capture() { python3 "$(dirname "$0")/sound_capture.py" "$@"; }

run_tool() { "$MIREL_ROOT/tools/wine.sh" "$E2E_BUILD_DIR/mireltool.exe" "$@" >/dev/null 2>&1; }
cp "$MIREL_ROOT/file/music/unicorn arrenge.mp3" "$dir/title.mp3"
cp "$MIREL_ROOT/file/music/くるみっこ　道中？.ogg" "$dir/stage.ogg"
(cd "$dir" && run_tool sound title.mp3 --out title.wav && run_tool sound stage.ogg --out stage.wav) ||
  e2e_fail "mireltool could not decode the music"

e2e_start_game "$dir"
wid=$(e2e_find_window 60)
[ -n "$wid" ] || e2e_fail "no main window appeared"
e2e_wait_started "$dir" 120 || e2e_fail "the game did not finish starting"
xdotool mousemove --window "$wid" --sync 320 240

# Captured sample frames (16-bit stereo).
captured() { echo $(($(stat -c %s "$MIREL_SOUND_CAPTURE" 2>/dev/null || echo 0) / 4)); }
start=-1
for _ in $(seq 120); do
  start=$(capture title-start "$dir")
  [ "$start" -ge 0 ] && break
  kill -0 "$E2E_PID" 2>/dev/null || e2e_fail "the game ended before its title music began"
  sleep 1
done
[ "$start" -ge 0 ] || e2e_fail "the title music did not begin"

# Past the title's end by 8 s (and the sink's silences on top), then a click.
title_frames=$(python3 -c "import wave; print(wave.open('$dir/title.wav').getnframes())")
want=$((start + title_frames + 8 * 44100))
for _ in $(seq 1800); do
  [ "$(captured)" -ge "$want" ] && break
  kill -0 "$E2E_PID" 2>/dev/null || e2e_fail "the game ended while the title music played"
  sleep 0.1
done
[ "$(captured)" -ge "$want" ] || e2e_fail "the capture did not grow past the title music's end"
click_at=$(captured)
xdotool mousedown 1
sleep 0.5
xdotool mouseup 1
want=$((click_at + 10 * 44100))
for _ in $(seq 900); do
  [ "$(captured)" -ge "$want" ] && break
  sleep 0.1
done

python3 "$(dirname "$0")/wm_standin.py" close "$wid"
status=$(e2e_wait_exit 60)
[ "$status" = 0 ] || e2e_fail "exit status $status"
capture check "$dir" "$click_at" || e2e_fail "the captured sound is not what the game should play"
echo "sound_title_music: ok"
