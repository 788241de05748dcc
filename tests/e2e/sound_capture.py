"""Reads back what the game played from the capture sink (16-bit stereo
44.1 kHz raw PCM) and compares it with the music decoded by mireltool.

  sound_capture.py title-start DIR      capture frame where the title music begins, or -1
  sound_capture.py check DIR CLICK_AT   the title plays to its end and on from its loop
                                         start; after the click the stage music plays alone

Wine's mixer thread is sometimes late on a busy machine; the sink then plays
whole periods of silence (441 frames) in between, without losing anything.
Those are skipped; every sound sample must still be there, in order.
"""
import sys
import wave

F, PERIOD = 4, 441
TITLE_LOOP_START = 180413  # 44100 * 4091 / 1000


def pcm(path):
    with wave.open(path) as w:
        return w.readframes(w.getnframes())


def first_sound(data):
    """Index of the first frame that is not silent."""
    return next(i for i in range(0, len(data), F) if data[i:i + F] != bytes(F)) // F


def find_frame(cap, data, frame, start=0):
    """Capture frame where `data` from `frame` on appears, or -1."""
    at = cap.find(data[frame * F:(frame + 256) * F], start * F)
    while at >= 0 and at % F:
        at = cap.find(data[frame * F:(frame + 256) * F], at + 1)
    return at // F if at >= 0 else -1


def run_length(cap, c, expected, e):
    """Frames that are equal from capture frame c and expected frame e on."""
    n, chunk = 0, 65536 * F
    while True:
        a = cap[(c + n) * F:(c + n) * F + chunk]
        b = expected[(e + n) * F:(e + n) * F + chunk]
        m = min(len(a), len(b)) // F * F
        if m == 0:
            return n
        if a[:m] == b[:m]:
            n += m // F
            if m < chunk:
                return n
            continue
        lo, hi = 0, m // F
        while lo < hi:
            mid = (lo + hi) // 2
            if a[:(mid + 1) * F] == b[:(mid + 1) * F]:
                lo = mid + 1
            else:
                hi = mid
        return n + lo


def follow(cap, c, expected, e):
    """Matches the capture against `expected` from (c, e) on, skipping whole
    periods of sink silence; returns where matching stopped and how many
    periods were skipped."""
    skipped = 0
    while True:
        n = run_length(cap, c, expected, e)
        c, e = c + n, e + n
        if e * F >= len(expected) or c * F >= len(cap):
            return c, e, skipped
        zeros = 0
        while cap[(c + zeros) * F:(c + zeros + 1) * F] == bytes(F):
            zeros += 1
        if zeros < PERIOD:
            return c, e, skipped
        c += zeros // PERIOD * PERIOD
        skipped += zeros // PERIOD


def read_capture(folder):
    try:
        with open(f"{folder}/capture.raw", "rb") as f:
            return f.read()
    except OSError:
        return b""


def title_start(folder):
    title = pcm(f"{folder}/title.wav")
    first = first_sound(title)
    at = find_frame(read_capture(folder), title, first)
    print(at - first if at >= 0 else -1)


def check(folder, click_at):
    title, stage = pcm(f"{folder}/title.wav"), pcm(f"{folder}/stage.wav")
    cap = read_capture(folder)
    length = len(title) // F

    # The title as its stream plays it: once whole, then from the loop start on.
    expected = title + title[TITLE_LOOP_START * F:] * 2
    first = first_sound(title)
    at = find_frame(cap, title, first)
    assert at >= 0, "the title music is not in the capture"
    c, e, skipped = follow(cap, at, expected, first)
    print(f"title: {e} frames in order ({e - length} past its end), {skipped} periods of sink silence skipped")
    assert e >= length + 5 * 44100, f"the title's samples stop matching at frame {e} (its end is {length})"
    assert c >= click_at - 3 * 44100, "the title stopped long before the click"

    # After the click: the stage music from its start, alone (the title still
    # playing under it would change every sample).
    first = first_sound(stage)
    at = find_frame(cap, stage, first, c)
    assert at >= 0, "the stage music is not in the capture after the title"
    assert at - c < 3 * 44100, "the stage music started long after the title stopped"
    c, e, skipped = follow(cap, at, stage, first)
    print(f"stage: {e - first} frames in order, {skipped} periods of sink silence skipped")
    assert e - first >= 5 * 44100, f"the stage music stops matching after {e - first} frames"


if __name__ == "__main__":
    if sys.argv[1] == "title-start":
        title_start(sys.argv[2])
    else:
        check(sys.argv[2], int(sys.argv[3]))
