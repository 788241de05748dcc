#!/usr/bin/env bash
# A machine without any sound device: ALSA's default device names a card
# that is not there, so the system has no sound output at all. The game
# starts, shows its title, says in its log that there is no sound device,
# loads its sounds, plays on into the first stage and ends normally when
# closed. (Wine's XAudio2 used to crash inside CreateMasteringVoice here.)
source "$(dirname "$0")/lib.sh" "$1"
dir=$(e2e_workdir sound_no_device data)

# A configuration of our own, named alone, in place of the capture sink.
cat >"$dir/no-sound-device.conf" <<'CONF'
# No sound card: the default device is a card that does not exist.
pcm.!default {
    type hw
    card 99
}
ctl.!default {
    type hw
    card 99
}
CONF
export ALSA_CONFIG_PATH="$dir/no-sound-device.conf"

# Started with the locale given, so that wine.sh does not put the capture sink back.
e2e_start_game "$dir" "$MIREL_WINE_LANG"
wid=$(e2e_find_window 60)
[ -n "$wid" ] || e2e_fail "no main window appeared (exit status $(e2e_wait_exit 5))"
e2e_wait_started "$dir" 120 || e2e_fail "the game did not finish starting"
e2e_wait_title "$wid" 120 "$dir/title.png" || e2e_fail "the title screen did not appear"

log=$(e2e_log_text "$dir")
grep -q "サウンド出力デバイスがありません、音を鳴らさずに動作します" <<<"$log" ||
  e2e_fail "the log does not say that there is no sound device"
! grep -q "XAudio2 の初期化を行います" <<<"$log" || e2e_fail "XAudio2 was started without a device"
failures=$(e2e_load_failures "$dir")
[ -z "$failures" ] || e2e_fail "files failed to load: $failures"

# A click starts the first stage (its music starts too); it keeps running.
xdotool mousemove --window "$wid" --sync 320 240
xdotool mousedown 1
sleep 0.5
xdotool mouseup 1
sleep 3
kill -0 "$E2E_PID" 2>/dev/null || e2e_fail "the game ended after the click"
e2e_client_shot "$wid" "$dir/stage.png" || e2e_fail "no screenshot of the stage"
differing=$(compare -metric AE -fuzz 6% "$dir/title.png" "$dir/stage.png" null: 2>&1 | awk '{ printf "%d", $1 }' || true)
[ "${differing:-0}" -gt 10000 ] || e2e_fail "the click did not leave the title screen"

e2e_close_window "$wid"
status=$(e2e_wait_exit 60)
[ "$status" = 0 ] || e2e_fail "exit status $status"
log=$(e2e_log_text "$dir")
grep -q "無音のサウンド出力を終了しました" <<<"$log" || e2e_fail "the silent output was not shut down"
tail -n 3 <<<"$log" | grep -q "Total size:" || e2e_fail "Log.txt does not end with the memory report"
echo "sound_no_device: ok"
