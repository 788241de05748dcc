#!/usr/bin/env bash
# mireltool sound: decodes the game's sounds through the engine's converters,
# prints decoder, format and length, writes the PCM as a WAV file, and fails
# with its reason on a file it cannot open or decode. The written sound is
# compared with Debian's own decoders: oggdec (the same PCM but for rounding),
# lame's decoder (the same sound once ACM's 1105-sample delay is allowed for)
# and the WAV file's own data.
set -euo pipefail
BUILD_DIR="$(cd "${1:?usage: script BUILD_DIR}" && pwd)"
source "$(dirname "${BASH_SOURCE[0]}")/../../tools/env.sh"
TOOL="$BUILD_DIR/mireltool.exe"
dir="$BUILD_DIR/testrun/e2e-mireltool-sound"
rm -rf "$dir"
mkdir -p "$dir"
cd "$dir"
MUSIC="$MIREL_ROOT/file/music"
cp "$MUSIC/unicorn arrenge.mp3" title.mp3
cp "$MUSIC/くるみっこ　道中？.ogg" "stage.ogg"
cp "$MUSIC/オリャ.wav" "shout.wav"

fail() { echo "FAIL: $*" >&2; exit 1; }
run_tool() { "$MIREL_ROOT/tools/wine.sh" "$TOOL" "$@"; }
expect_lines() {  # output, then the lines it must hold
  local out="$1"
  shift
  for line in "$@"; do grep -qF "$line" <<<"$out" || fail "no line \"$line\" in: $out"; done
}
samples_of() { sox --i -s "$1"; }

# Title music: MP3 through ACM, every audio frame 1152 samples.
out=$(run_tool sound title.mp3 --out title.wav) || fail "title.mp3: exit $?"
frames=$(python3 "$MIREL_ROOT/tests/e2e/mp3_frames.py" title.mp3)
expect_lines "$out" "decoder: MP3 through ACM" "format: PCM, 44100 Hz, 2 channels, 16 bits, 4 bytes per sample frame" \
  "length: $((frames * 1152)) samples" "written: title.wav ($((frames * 1152)) samples)"
[ "$(samples_of title.wav)" = $((frames * 1152)) ] || fail "title.wav holds $(samples_of title.wav) samples"
lame --quiet --decode title.mp3 title-lame.wav
python3 - <<'PY' || fail "title.wav is not the sound lame decodes"
import array, math, wave
def pcm(path):
    with wave.open(path) as w:
        a = array.array("h", w.readframes(w.getnframes()))
    return a
ours, lame = pcm("title.wav"), pcm("title-lame.wav")
delay = 1105 * 2  # ACM starts the sound 1105 sample frames late; lame's decoder does not
n = min(len(ours) - delay, len(lame), 44100 * 2 * 10)
signal = sum(x * x for x in lame[:n])
noise = sum((ours[i + delay] - lame[i]) ** 2 for i in range(n))
snr = 10 * math.log10(signal / max(noise, 1))
assert snr > 40, snr
PY

# Stage music: Ogg Vorbis, the same length as oggdec gives and the same
# samples but for floating-point rounding (the two builds of libvorbis round
# a few samples differently, by one step).
out=$(run_tool sound stage.ogg --out stage.wav) || fail "stage.ogg: exit $?"
expect_lines "$out" "decoder: Ogg Vorbis" "format: PCM, 44100 Hz, 2 channels, 16 bits"
oggdec -Q -o stage-oggdec.wav stage.ogg
python3 - <<'PY' || fail "stage.wav differs from oggdec's decode"
import array, wave
a, b = wave.open("stage.wav"), wave.open("stage-oggdec.wav")
assert a.getnframes() == b.getnframes(), (a.getnframes(), b.getnframes())
x = array.array("h", a.readframes(a.getnframes()))
y = array.array("h", b.readframes(b.getnframes()))
differing = [abs(p - q) for p, q in zip(x, y) if p != q]
assert max(differing, default=0) <= 1, max(differing)
assert len(differing) < len(x) // 1000, len(differing)
PY

# The shout: WAV PCM, handed out as it is.
out=$(run_tool sound shout.wav --out shout-out.wav) || fail "shout.wav: exit $?"
expect_lines "$out" "decoder: WAV PCM"
python3 - <<'PY' || fail "shout-out.wav differs from the shout's data"
import wave
a, b = wave.open("shout.wav"), wave.open("shout-out.wav")
assert a.getparams()[:3] == b.getparams()[:3]
assert a.readframes(a.getnframes()) == b.readframes(b.getnframes())
PY

# The shout inside an archive packed with a key: found with that key only,
# and the same sound as from the disk.
mkdir -p voices
cp shout.wav voices/shout.wav
run_tool pack voices voices.MRA --key "secret key" >/dev/null || fail "pack voices: exit $?"
rm -r voices
for key in "" "wrong key"; do
  status=0
  out=$(run_tool sound 'voices\shout.wav' ${key:+--key "$key"} 2>&1) || status=$?
  [ "$status" = 1 ] || fail "archive without its key ('$key'): exit $status"
  grep -qF "cannot be opened" <<<"$out" || fail "archive without its key ('$key'): $out"
done
out=$(run_tool sound 'voices\shout.wav' --key "secret key" --out keyed.wav) || fail "archive with its key: exit $?"
expect_lines "$out" "decoder: WAV PCM"
cmp -s keyed.wav shout-out.wav || fail "the sound read from the archive differs from the one read from the disk"

# Failures carry their reason and exit 1; bad usage exits 2.
printf 'not a sound at all' > junk.wav
set +e
out=$(run_tool sound junk.wav 2>&1); status=$?
[ $status -eq 1 ] || fail "junk.wav: exit $status"
grep -qF "no converter accepts it" <<<"$out" || fail "junk.wav: $out"
out=$(run_tool sound missing.mp3 2>&1); status=$?
[ $status -eq 1 ] || fail "missing.mp3: exit $status"
grep -qF "cannot be opened" <<<"$out" || fail "missing.mp3: $out"
run_tool sound >/dev/null 2>&1; status=$?
[ $status -eq 2 ] || fail "no file: exit $status"
set -e
echo "mireltool sound: all checks passed"
