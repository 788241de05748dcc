#!/usr/bin/env python3
"""Makes くるみっこ's music and sound effects from the scores written below.

Everything is synthesised here (oscillators with envelopes, a small
Schroeder reverb) and encoded with Debian's `lame` and `oggenc`, so the files
under file/music/ can be rebuilt at any time and come out byte for byte the
same. Only the Python standard library is used.

    tools/assets/make_music.py [--out DIR] [--work DIR]
    tools/assets/make_music.py --check-title DECODED.wav [--source SRC.wav]
    tools/assets/make_music.py --verify      (build, decode through ACM, check)

--verify compiles tools/diagnostics/acm_decode.c with MinGW-w64 and runs it
under Wine (set WINEPREFIX as for the project's other Wine runs).

The title music loops from decoded sample 180413 (4.091 s) as Windows' Audio
Compression Manager decodes it. ACM starts a LAME file's sound 1105 samples
late (576 encoder + 529 decoder delay) and yields exactly 1152 samples for
each audio frame fed to it (the Info frame skipped). So the source places the
loop at 180413 - 1105, the loop length is chosen so that 180413 + loop is a
whole number of frames, and the source runs on with the loop's opening past
the end. LAME always appends at least 576 samples of silence after its input,
which would put a short gap before the decoded end; the frames past the loop
end are therefore dropped from the encoded file and the Info tag is rewritten
to match, so the last decoded frame carries real music up to its last sample.
"""

import argparse
import math
import operator
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import wave
from array import array
from functools import lru_cache

SR = 44100

# --- Title loop plan ---------------------------------------------------------
ACM_DELAY = 1105          # samples of silence ACM puts before a LAME file's sound
MP3_FRAME = 1152          # samples per MPEG-1 Layer III frame
TITLE_LOOP_DECODED = 180413   # 44100 * 4091 / 1000, where the game loops to
TITLE_LOOP_SOURCE = TITLE_LOOP_DECODED - ACM_DELAY
TITLE_INTRO_BEATS = 8     # two bars, so the loop point is a bar line
TITLE_LOOP_BARS = 24
TITLE_TARGET_BEAT = 22400  # about 118 BPM
# Source material past the decoded end: enough for LAME to encode the last
# kept frame from real music (its analysis looks ahead of the frame).
TITLE_RUN_ON = 3 * MP3_FRAME
TITLE_KBPS = 192


def title_loop_length():
    """Loop length near 24 bars of the target tempo whose end, decoded, falls
    on a frame boundary."""
    want = TITLE_LOOP_BARS * 4 * TITLE_TARGET_BEAT
    over = (TITLE_LOOP_DECODED + want) % MP3_FRAME
    return want - over if over <= MP3_FRAME // 2 else want + MP3_FRAME - over


TITLE_LOOP_LEN = title_loop_length()
TITLE_BEAT = TITLE_LOOP_LEN / (TITLE_LOOP_BARS * 4)
TITLE_FRAMES = (TITLE_LOOP_DECODED + TITLE_LOOP_LEN) // MP3_FRAME

STAGE_BPM = 150
STAGE_BEAT = SR * 60 // STAGE_BPM  # 17640, a whole number of samples
STAGE_BARS = 32

TARGET_RMS_DB = -18.0     # both tracks land here, so they sound equally loud
PEAK_LIMIT_DB = -1.0

NAMES = {
    "title": "unicorn arrenge.mp3",
    "stage": "くるみっこ\u3000道中\uff1f.ogg",  # ideographic space, full-width ？
    "shout": "オリャ.wav",
    "fire": "fire8.mp3",
}

# --- Scores ------------------------------------------------------------------
# A bar is "NOTE:BEATS ..." with "r" for a rest; a note without ":BEATS" lasts
# one beat. Every bar must add up to four beats. Chord bars name one chord, or
# two for a bar split in halves.

TITLE_MELODY = [
    # A
    "A5:1.5 G5:.5 F5 C6",
    "D6:1.5 C6:.5 A5:2",
    "Bb5 D6 C6 Bb5",
    "A5 G5 E5 G5",
    "A5:1.5 G5:.5 F5 C6",
    "F6:1.5 E6:.5 D6 C6",
    "Bb5 A5:.5 G5:.5 C6 E5",
    "F5:3 r",
    # B
    "D6:.5 C6:.5 Bb5:.5 C6:.5 D6:2",
    "E6:.5 D6:.5 C6:.5 D6:.5 E6:2",
    "C6 A5 E6 C6",
    "D6 A5 F6:2",
    "Bb5:.5 A5:.5 G5:.5 A5:.5 Bb5 D6",
    "C6:.5 Bb5:.5 A5:.5 Bb5:.5 C6 E6",
    "F6:1.5 E6:.5 D6 A5",
    "E6 D6:.5 C6:.5 Bb5 G5",
    # A'
    "A5:1.5 G5:.5 F5 C6",
    "D6:1.5 C6:.5 A5:2",
    "Bb5 D6 F6 D6",
    "E6 C6 A5 C6",
    "D6 Bb5 A5:.5 G5:.5 F5",
    "G5 Bb5 E6 D6",
    "C6:1.5 A5:.5 F5:2",
    # turnaround back to bar 1
    "r C6:.5 Bb5:.5 A5:.5 G5:.5 E5:.5 G5:.5",
]
TITLE_CHORDS = [
    "F", "Dm", "Bb", "C", "F", "Dm", "Gm7 C7", "F",
    "Bb", "C", "Am", "Dm", "Gm", "C", "Dm", "C7",
    "F", "Dm", "Bb", "Am", "Gm7", "C7", "F", "C7",
]
# The intro's first bar; its second bar is the loop's last bar, so the join
# sounds exactly like the first way into the loop.
TITLE_INTRO_MELODY = "F5:.5 A5:.5 C6:.5 E6:.5 F6:.5 E6:.5 C6:.5 A5:.5"
TITLE_INTRO_CHORD = "Fmaj7"
TITLE_HARP_BARS = range(8, 24)  # the arpeggio joins from the B section on

# Pad voicing and bass root for each chord of the title (F major).
TITLE_VOICING = {
    "F": ("A3 C4 F4", "F2"),
    "Fmaj7": ("F3 A3 C4 E4", "F2"),
    "Dm": ("A3 D4 F4", "D3"),
    "Bb": ("Bb3 D4 F4", "Bb2"),
    "C": ("G3 C4 E4", "C3"),
    "C7": ("Bb3 C4 E4", "C3"),
    "Gm": ("G3 Bb3 D4", "G2"),
    "Gm7": ("F3 Bb3 D4", "G2"),
    "Am": ("A3 C4 E4", "A2"),
}

STAGE_A = [
    "E5:.5 G5:.5 C6:.5 r:.5 G5:.5 E5:.5 C5",
    "A5:.5 G#5:.5 A5:.5 C6:.5 E6 C6",
    "F5:.5 E5:.5 F5:.5 A5:.5 D6 A5",
    "B5:.5 A5:.5 G5:.5 F5:.5 D5 G5",
    "E5:.5 G5:.5 C6:.5 r:.5 G5:.5 E5:.5 C5",
    "C6:.5 B5:.5 A5:.5 G5:.5 A5 E5",
    "F5:.5 A5:.5 D6 B5:.5 G5:.5 F5:.5 D5:.5",
]
STAGE_MELODY = (
    STAGE_A + ["C5 r:.5 G4:.5 C5 r"]
    + STAGE_A + ["C6:.5 G5:.5 E5:.5 G5:.5 C6 r"]
    + [
        "A5 C6:.5 A5:.5 F5 C5",
        "F5:.5 G5:.5 A5:.5 Bb5:.5 C6:2",
        "G5 E6:.5 D6:.5 C6 G5",
        "E5:.5 F5:.5 G5:.5 A5:.5 G5:2",
        "F#5 A5:.5 F#5:.5 D5 A5",
        "C6:.5 B5:.5 A5:.5 F#5:.5 A5:2",
        "B5 D6:.5 B5:.5 G5 B5",
        "F5:.5 G5:.5 A5:.5 B5:.5 D6 r",
    ]
    # the last bar turns round into bar 1, where the track starts again
    + STAGE_A + ["C5 r:.5 G4:.5 B4:.5 D5:.5 F5:.5 G5:.5"]
)
_STAGE_A_CHORDS = ["C", "Am", "Dm", "G7", "C", "Am", "Dm G7", "C"]
STAGE_CHORDS = (
    _STAGE_A_CHORDS + _STAGE_A_CHORDS
    + ["F", "F", "C", "C", "D7", "D7", "G", "G7"]
    + _STAGE_A_CHORDS[:7] + ["C G7"]
)
# Which instrument carries the tune, section by section: clarinet, then the
# xylophone an octave up, clarinet again, then both.
STAGE_LEAD = ["clarinet"] * 8 + ["xylophone"] * 8 + ["clarinet"] * 8 + ["both"] * 8

# Accordion voicing and tuba root for each chord of the stage music (C major).
STAGE_VOICING = {
    "C": ("G3 C4 E4", "C3"),
    "Am": ("A3 C4 E4", "A2"),
    "Dm": ("A3 D4 F4", "D3"),
    "G7": ("G3 B3 F4", "G2"),
    "G": ("G3 B3 D4", "G2"),
    "F": ("A3 C4 F4", "F2"),
    "D7": ("F#3 C4 D4", "D3"),
}

_NOTE = re.compile(r"^([A-G])(#|b)?(-?\d)$")
_STEPS = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}


def midi(name):
    m = _NOTE.match(name)
    if not m:
        raise ValueError("bad note name: " + name)
    letter, accidental, octave = m.groups()
    shift = {"#": 1, "b": -1, None: 0}[accidental]
    return 12 * (int(octave) + 1) + _STEPS[letter] + shift


def hz(note):
    return 440.0 * 2.0 ** ((note - 69) / 12.0)


def parse_bar(text, bar_index):
    """Returns [(beat, beats, midi or None)] for one bar of four beats."""
    events, beat = [], 0.0
    for token in text.split():
        name, _, length = token.partition(":")
        beats = float(length) if length else 1.0
        events.append((beat, beats, None if name == "r" else midi(name)))
        beat += beats
    if abs(beat - 4.0) > 1e-9:
        raise ValueError("bar %d has %g beats: %s" % (bar_index + 1, beat, text))
    return events


def chord_halves(text):
    """[(beat, beats, chord name)] for a chord bar of one or two chords."""
    names = text.split()
    step = 4.0 / len(names)
    return [(i * step, step, n) for i, n in enumerate(names)]


# --- Oscillators -------------------------------------------------------------


def partials(freq, spec, n, attack):
    """Sum of decaying sines: spec is [(ratio, amplitude, decay seconds)].
    Partials at or above 18 kHz are left out (they would only alias)."""
    out = [0.0] * n
    for ratio, amp, tau in spec:
        f = freq * ratio
        if f >= 18000.0:
            continue
        w = 2.0 * math.pi * f / SR
        rot = math.exp(-1.0 / (tau * SR))
        env = amp
        sin = math.sin
        for i in range(n):
            out[i] += env * sin(w * i)
            env *= rot
    shape_edges(out, attack, 0.02)
    return out


def shape_edges(buf, attack, release):
    """Linear attack and release ramps so no note starts or stops with a step."""
    n = len(buf)
    a = min(n, max(1, int(attack * SR)))
    for i in range(a):
        buf[i] *= i / a
    r = min(n, max(1, int(release * SR)))
    for i in range(r):
        buf[n - 1 - i] *= i / r


def harmonic_tone(freq, n, amps, vibrato=0.0, vib_rate=5.5, vib_delay=0.15):
    """A steady tone from harmonic amplitudes, with optional delayed vibrato."""
    out = [0.0] * n
    phase = 0.0
    base = 2.0 * math.pi * freq / SR
    vib_w = 2.0 * math.pi * vib_rate / SR
    ramp = max(1.0, vib_delay * SR)
    sin = math.sin
    for i in range(n):
        depth = vibrato * min(1.0, i / ramp)
        phase += base * (1.0 + depth * sin(vib_w * i))
        s = 0.0
        for k, a in amps:
            s += a * sin(k * phase)
        out[i] = s
    return out


def secs(x):
    return max(1, int(round(x * SR)))


@lru_cache(maxsize=None)
def music_box(note, _length):
    # A tine rings on whatever the written length, so every note gets the
    # same ring; the bright inharmonic partials fade within a few tens of ms.
    f = hz(note)
    tau = 0.9 * (880.0 / f) ** 0.35
    spec = [(1.0, 1.0, tau), (2.0, 0.16, tau * 0.35), (5.4, 0.10, 0.05),
            (8.9, 0.04, 0.025)]
    return tuple(partials(f, spec, secs(1.8), 0.0015))


@lru_cache(maxsize=None)
def harp(note, _length):
    f = hz(note)
    spec = [(1.0, 1.0, 0.7), (2.0, 0.35, 0.3), (3.0, 0.16, 0.16),
            (4.0, 0.07, 0.1)]
    return tuple(partials(f, spec, secs(1.3), 0.003))


@lru_cache(maxsize=None)
def pad_voice(note, length, cents):
    f = hz(note) * 2.0 ** (cents / 1200.0)
    hold, release = length, secs(0.9)
    out = harmonic_tone(f, hold + release,
                        [(1, 1.0), (2, 0.32), (3, 0.12), (4, 0.05)],
                        vibrato=0.0015, vib_rate=4.3, vib_delay=0.5)
    attack = secs(0.35)
    for i in range(len(out)):
        if i < attack:  # raised-cosine swell
            out[i] *= 0.5 - 0.5 * math.cos(math.pi * i / attack)
        if i >= hold:
            out[i] *= 0.5 + 0.5 * math.cos(math.pi * (i - hold) / release)
    return tuple(out)


@lru_cache(maxsize=None)
def soft_bass(note, length):
    f = hz(note)
    hold, release = length, secs(0.08)
    out = harmonic_tone(f, hold + release, [(1, 1.0), (2, 0.28), (3, 0.09)])
    rot = math.exp(-1.0 / (0.45 * SR))
    env = 1.0
    for i in range(len(out)):
        out[i] *= 0.4 + 0.6 * env
        env *= rot
        if i >= hold:
            out[i] *= 1.0 - (i - hold) / release
    shape_edges(out, 0.006, 0.004)
    return tuple(out)


@lru_cache(maxsize=None)
def clarinet(note, length):
    f = hz(note)
    out = harmonic_tone(f, length, [(1, 1.0), (2, 0.06), (3, 0.42), (5, 0.22),
                                    (7, 0.1), (9, 0.05)],
                        vibrato=0.004, vib_rate=5.8, vib_delay=0.12)
    shape_edges(out, 0.012, 0.035)
    return tuple(out)


@lru_cache(maxsize=None)
def xylophone(note, _length):
    f = hz(note)
    spec = [(1.0, 1.0, 0.22), (3.93, 0.28, 0.04), (9.4, 0.08, 0.015)]
    return tuple(partials(f, spec, secs(0.6), 0.001))


@lru_cache(maxsize=None)
def tuba(note, length):
    f = hz(note)
    out = harmonic_tone(f, length, [(1, 1.0), (2, 0.55), (3, 0.3), (4, 0.14),
                                    (5, 0.06)])
    rot = math.exp(-1.0 / (0.3 * SR))
    env = 1.0
    for i in range(len(out)):
        out[i] *= 0.45 + 0.55 * env
        env *= rot
    shape_edges(out, 0.018, 0.04)
    return tuple(out)


@lru_cache(maxsize=None)
def accordion(note, length, cents):
    # Two reeds a few cents apart give the musette wobble.
    f = hz(note) * 2.0 ** (cents / 1200.0)
    out = harmonic_tone(f, length, [(k, 1.0 / k) for k in range(1, 7)])
    shape_edges(out, 0.008, 0.03)
    return tuple(out)


def noise(seed, n):
    rng = random.Random(seed)
    return [rng.uniform(-1.0, 1.0) for _ in range(n)]


@lru_cache(maxsize=None)
def drum(kind):
    if kind == "kick":
        n = secs(0.3)
        out, phase = [0.0] * n, 0.0
        for i in range(n):
            t = i / SR
            phase += 2.0 * math.pi * (48.0 + 95.0 * math.exp(-t / 0.035)) / SR
            out[i] = math.sin(phase) * math.exp(-t / 0.14)
        shape_edges(out, 0.001, 0.02)
        return tuple(out)
    if kind == "snare":
        n = secs(0.22)
        hiss = noise(11, n + 1)
        out = []
        for i in range(n):
            t = i / SR
            body = 0.5 * math.sin(2.0 * math.pi * 185.0 * t) * math.exp(-t / 0.04)
            out.append(0.6 * (hiss[i + 1] - hiss[i]) * math.exp(-t / 0.06) + body)
        shape_edges(out, 0.001, 0.02)
        return tuple(out)
    if kind == "hat":
        n = secs(0.08)
        hiss = noise(12, n + 2)
        out = [(hiss[i + 2] - 2 * hiss[i + 1] + hiss[i]) * 0.35 *
               math.exp(-(i / SR) / 0.018) for i in range(n)]
        shape_edges(out, 0.0005, 0.01)
        return tuple(out)
    if kind == "block":
        return tuple(partials(830.0, [(1.0, 1.0, 0.035), (2.35, 0.5, 0.02)],
                              secs(0.18), 0.0005))
    raise ValueError(kind)


@lru_cache(maxsize=None)
def slide_whistle(f0, f1, length):
    n = length
    out, phase = [0.0] * n, 0.0
    hiss = noise(13, n)
    for i in range(n):
        x = i / n
        f = f0 * (f1 / f0) ** (x * x * (3 - 2 * x))  # eased glide
        f *= 1.0 + 0.012 * math.sin(2.0 * math.pi * 6.5 * i / SR)
        phase += 2.0 * math.pi * f / SR
        out[i] = math.sin(phase) + 0.04 * hiss[i]
    shape_edges(out, 0.03, 0.07)
    return tuple(out)


# --- Mixing ------------------------------------------------------------------


class Mix:
    """A stereo dry bus and a stereo reverb send. With `circular` set, sound
    running past the end wraps to the start, which makes a seamless loop."""

    def __init__(self, length, circular):
        self.n = length
        self.circular = circular
        self.dry = ([0.0] * length, [0.0] * length)
        self.send = ([0.0] * length, [0.0] * length)

    def add(self, start, sound, gain, pan=0.0, send=0.0):
        gl = gain * math.cos((pan + 1.0) * math.pi / 4.0) * math.sqrt(2.0)
        gr = gain * math.sin((pan + 1.0) * math.pi / 4.0) * math.sqrt(2.0)
        pos, src = start, 0
        if self.circular:
            pos %= self.n
        elif pos < 0:
            pos, src = 0, -pos
        while src < len(sound):
            if pos >= self.n:
                if not self.circular:
                    return
                pos -= self.n
            take = min(len(sound) - src, self.n - pos)
            piece = sound[src:src + take]
            for bus, amount in ((self.dry, 1.0), (self.send, send)):
                if amount == 0.0:
                    continue
                for ch, g in ((0, gl * amount), (1, gr * amount)):
                    buf = bus[ch]
                    buf[pos:pos + take] = [a + g * b for a, b in
                                           zip(buf[pos:pos + take], piece)]
            src += take
            pos += take


def comb(x, delay, g):
    """y[n] = x[n] + g*y[n-delay], a block of `delay` samples at a time."""
    y = list(x[:delay])
    for start in range(delay, len(x), delay):
        prev = y[start - delay:start]
        y.extend([a + g * b for a, b in zip(x[start:start + delay], prev)])
    return y


def allpass(x, delay, g):
    """y[n] = -g*x[n] + x[n-delay] + g*y[n-delay]."""
    y = [-g * a for a in x[:delay]]
    for start in range(delay, len(x), delay):
        xs = x[start:start + delay]
        xp = x[start - delay:start]
        yp = y[start - delay:start]
        y.extend([-g * a + b + g * c for a, b, c in zip(xs, xp, yp)])
    return y


def lowpass(x, cutoff):
    k = 1.0 - math.exp(-2.0 * math.pi * cutoff / SR)
    y, s = [0.0] * len(x), 0.0
    for i, v in enumerate(x):
        s += k * (v - s)
        y[i] = s
    return y


def reverb(send, seconds, circular):
    """A small Schroeder reverb (four combs, two all-passes a channel, the
    right channel's delays a little longer for width). A circular signal is
    run through twice and the second pass kept, so the tail of the end
    lands on the start exactly as it would when the music goes round."""
    n = len(send[0])
    out = []
    for ch, x in enumerate(send):
        spread = 23 * ch
        x = lowpass(x, 4500.0)
        if circular:
            x = x + x
        acc = [0.0] * len(x)
        for d in (1116, 1277, 1422, 1557):
            d += spread
            g = 10.0 ** (-3.0 * d / (seconds * SR))
            acc = list(map(operator.add, acc, comb(x, d, g)))
        for d in (556, 341):
            acc = allpass(acc, d + spread, 0.5)
        out.append([v * 0.25 for v in (acc[n:] if circular else acc)])
    return out


def bounce(mix, seconds):
    wet = reverb(mix.send, seconds, mix.circular)
    return [list(map(operator.add, mix.dry[ch], wet[ch])) for ch in (0, 1)]


def rms(chans, start=0, end=None):
    total, count = 0.0, 0
    for c in chans:
        seg = c[start:end]
        total += sum(v * v for v in seg)
        count += len(seg)
    return math.sqrt(total / max(1, count))


def peak(chans):
    return max(max(abs(v) for v in c) for c in chans)


def db(x):
    return 20.0 * math.log10(max(x, 1e-12))


def level_gain(chans, start=0, end=None):
    """Gain that brings a track to the common loudness; fails loudly rather
    than clip if the mix has grown too peaky for that."""
    g = 10.0 ** (TARGET_RMS_DB / 20.0) / rms(chans, start, end)
    top = peak(chans) * g
    if db(top) > PEAK_LIMIT_DB:
        raise SystemExit("mix too peaky: %.1f dBFS at the target loudness" % db(top))
    return g


# --- The title music ---------------------------------------------------------


def beat_pos(beats, beat_len):
    return int(round(beats * beat_len))


def title_bar_events(bar, melody, chord_text, harp_on, bass_on=True):
    """[(beat, sound, gain, pan, send)] for one bar of the title music, at
    beat positions relative to the bar, lengths counted in TITLE_BEAT."""
    out = []
    for beat, beats, note in parse_bar(melody, bar):
        if note is None:
            continue
        accent = 1.0 if beat in (0.0, 2.0) else 0.85
        out.append((beat, music_box(note, 0), 0.30 * accent, 0.1, 0.35))
    for beat, beats, name in chord_halves(chord_text):
        pad_notes, root = TITLE_VOICING[name]
        length = beat_pos(beats, TITLE_BEAT)
        for p in pad_notes.split():
            n = midi(p)
            out.append((beat, pad_voice(n, length, +4.0), 0.045, -0.6, 0.5))
            out.append((beat, pad_voice(n, length, -4.0), 0.045, 0.6, 0.5))
        r = midi(root)
        steps = [(0.0, 1.5, r), (1.5, 0.5, r), (2.0, 1.5, r + 7), (3.5, 0.5, r)]
        if beats < 4.0:
            steps = [(0.0, 1.5, r), (1.5, 0.5, r)]
        for b, l, n in steps if bass_on else []:
            out.append((beat + b, soft_bass(n, beat_pos(l * 0.9, TITLE_BEAT)),
                        0.17, 0.0, 0.06))
        if harp_on:
            tones = [midi(p) for p in pad_notes.split()]
            tones = sorted(set(tones + [tones[0] + 12, tones[1] + 12]))
            pattern = tones + tones[-2:0:-1]
            for k in range(int(beats * 2)):
                n = pattern[k % len(pattern)]
                out.append((beat + k * 0.5, harp(n, 0), 0.07, -0.35, 0.4))
    return out


def render_title():
    L = TITLE_LOOP_LEN
    loop = Mix(L, circular=True)
    for bar in range(TITLE_LOOP_BARS):
        for beat, sound, gain, pan, send in title_bar_events(
                bar, TITLE_MELODY[bar], TITLE_CHORDS[bar], bar in TITLE_HARP_BARS):
            loop.add(beat_pos(bar * 4 + beat, TITLE_BEAT), sound, gain, pan, send)
    loop_sig = bounce(loop, 1.8)

    # The intro is rendered on its own, ending exactly where the loop starts.
    intro_len = beat_pos(TITLE_INTRO_BEATS, TITLE_BEAT)
    intro = Mix(intro_len, circular=False)
    # The first bar is music box and pad alone; the bass comes in with the second.
    bars = [(TITLE_INTRO_MELODY, TITLE_INTRO_CHORD, False, False),
            (TITLE_MELODY[-1], TITLE_CHORDS[-1], TITLE_LOOP_BARS - 1 in TITLE_HARP_BARS, True)]
    for bar, (mel, chord, harp_on, bass_on) in enumerate(bars):
        for beat, sound, gain, pan, send in title_bar_events(bar, mel, chord, harp_on, bass_on):
            start = intro_len - beat_pos(TITLE_INTRO_BEATS - (bar * 4 + beat), TITLE_BEAT)
            intro.add(start, sound, gain, pan, send)
    intro_sig = bounce(intro, 1.8)

    # The intro's second bar plays what the loop's last bar plays; crossfade
    # into the loop's own last bar over its first half so that, from two beats
    # before the loop point, the source is the very signal that precedes the
    # loop point on every later pass.
    fade_from = intro_len - beat_pos(4, TITLE_BEAT)
    fade_to = intro_len - beat_pos(2, TITLE_BEAT)
    lead_in = TITLE_LOOP_SOURCE - intro_len
    total = TITLE_LOOP_SOURCE + L + TITLE_RUN_ON
    src = [[0.0] * total, [0.0] * total]
    for ch in (0, 1):
        for i in range(intro_len):
            j = L - (intro_len - i)  # the matching sample of the loop's end
            if i < fade_from:
                v = intro_sig[ch][i]
            elif i < fade_to:
                w = 0.5 - 0.5 * math.cos(math.pi * (i - fade_from) / (fade_to - fade_from))
                v = (1.0 - w) * intro_sig[ch][i] + w * loop_sig[ch][j]
            else:
                v = loop_sig[ch][j]
            src[ch][lead_in + i] = v
        body = loop_sig[ch] + loop_sig[ch][:TITLE_RUN_ON]
        src[ch][TITLE_LOOP_SOURCE:] = body
    gain = level_gain(src, TITLE_LOOP_SOURCE, TITLE_LOOP_SOURCE + L)
    return [[v * gain for v in c] for c in src], lead_in


# --- The stage music ---------------------------------------------------------


def render_stage():
    L = STAGE_BARS * 4 * STAGE_BEAT
    mix = Mix(L, circular=True)

    def at(bar, beat):
        return beat_pos(bar * 4 + beat, STAGE_BEAT)

    for bar in range(STAGE_BARS):
        lead = STAGE_LEAD[bar]
        for beat, beats, note in parse_bar(STAGE_MELODY[bar], bar):
            if note is None:
                continue
            # Short, bouncy notes: the comic part is in the articulation.
            length = beat_pos(min(beats * 0.7, 0.8), STAGE_BEAT)
            accent = 1.0 if beat == int(beat) else 0.8
            if lead in ("clarinet", "both"):
                mix.add(at(bar, beat), clarinet(note, length), 0.22 * accent, 0.15, 0.2)
            if lead in ("xylophone", "both"):
                g = 0.30 if lead == "xylophone" else 0.18
                mix.add(at(bar, beat), xylophone(note + 12, 0), g * accent, -0.2, 0.22)
        for beat, beats, name in chord_halves(STAGE_CHORDS[bar]):
            stab, root = STAGE_VOICING[name]
            r = midi(root)
            # oom on the beat (root, then the fifth below), pah off it
            for k in range(int(beats) // 2):
                b = beat + 2 * k
                low = r if k == 0 else r - 5
                mix.add(at(bar, b), tuba(low, beat_pos(0.55, STAGE_BEAT)), 0.26, 0.0, 0.05)
                for p in stab.split():
                    n = midi(p)
                    length = beat_pos(0.35, STAGE_BEAT)
                    for cents, pan in ((+7.0, -0.45), (-7.0, -0.15)):
                        mix.add(at(bar, b + 1), accordion(n, length, cents), 0.032, pan, 0.15)
        # drums: kick on 1 and 3, snare on 2 and 4, hats between
        for beat in range(4):
            mix.add(at(bar, beat), drum("kick" if beat % 2 == 0 else "snare"),
                    0.42 if beat % 2 == 0 else 0.2, 0.0, 0.05)
            mix.add(at(bar, beat + 0.5), drum("hat"), 0.13, 0.3, 0.0)
    # comic accents: wood blocks answering the phrase ends, whistles
    for bar in (7, 15, 31):
        for beat, g in ((3.0, 0.24), (3.5, 0.2)):
            mix.add(at(bar, beat), drum("block"), g, -0.4, 0.1)
    mix.add(at(23, 2.0), slide_whistle(700.0, 1700.0, beat_pos(1.8, STAGE_BEAT)),
            0.13, 0.35, 0.3)
    mix.add(at(15, 2.0), slide_whistle(1500.0, 600.0, beat_pos(1.6, STAGE_BEAT)),
            0.11, -0.35, 0.3)
    out = bounce(mix, 0.9)
    gain = level_gain(out)
    return [[v * gain for v in c] for c in out]


# --- Effects -----------------------------------------------------------------


def resonator(x, freqs, bws):
    """Vocal-tract style cascade of two-pole resonators whose centre and
    bandwidth may glide (one value per sample)."""
    y = x
    for fq, bw in zip(freqs, bws):
        out, y1, y2 = [0.0] * len(y), 0.0, 0.0
        for i, v in enumerate(y):
            r = math.exp(-math.pi * bw[i] / SR)
            c = 2.0 * r * math.cos(2.0 * math.pi * fq[i] / SR)
            s = (1.0 - r) * v + c * y1 - r * r * y2
            y2, y1 = y1, s
            out[i] = s
        y = out
    return y


def glide(points, n):
    """Piecewise linear curve through (seconds, value) points, n samples."""
    out = [0.0] * n
    for i in range(n):
        t = i / SR
        for (t0, v0), (t1, v1) in zip(points, points[1:]):
            if t <= t1:
                u = 0.0 if t1 == t0 else max(0.0, (t - t0) / (t1 - t0))
                out[i] = v0 + (v1 - v0) * u
                break
        else:
            out[i] = points[-1][1]
    return out


def render_shout():
    """"Orya!": a voiced shout (buzz through moving formants: o, a flicked r,
    then ya), with a body thump under the last syllable."""
    n = secs(0.62)
    pitch = glide([(0.0, 190.0), (0.12, 240.0), (0.3, 300.0), (0.62, 210.0)], n)
    buzz, phase = [0.0] * n, 0.0
    rng = random.Random(21)
    for i in range(n):
        phase += pitch[i] / SR
        phase -= math.floor(phase)
        # a plain sawtooth (the formants tame its top) and some breath
        buzz[i] = (2.0 * phase - 1.0) + 0.25 * rng.uniform(-1, 1)
    f1 = glide([(0, 480), (0.15, 500), (0.2, 380), (0.24, 280), (0.3, 750), (0.62, 700)], n)
    f2 = glide([(0, 850), (0.15, 900), (0.2, 1300), (0.24, 2200), (0.3, 1250), (0.62, 1150)], n)
    f3 = glide([(0, 2500), (0.2, 2000), (0.24, 2800), (0.3, 2600), (0.62, 2500)], n)
    bw = [[90.0] * n, [110.0] * n, [170.0] * n]
    voice = resonator(buzz, [f1, f2, f3], bw)
    # the lips radiate the highs more strongly (+6 dB an octave)
    voice = [b - a for a, b in zip([0.0] + voice[:-1], voice)]
    amp = glide([(0, 0), (0.03, 0.8), (0.15, 0.7), (0.2, 0.25), (0.23, 0.35),
                 (0.3, 1.0), (0.45, 0.8), (0.62, 0.0)], n)
    voice = [v * a for v, a in zip(voice, amp)]
    scale = 1.0 / peak([voice])
    thump = drum("kick")
    at = secs(0.24)
    out = [v * scale * 0.6 for v in voice]
    for i, t in enumerate(thump):
        if at + i < n:
            out[at + i] += 0.45 * t
    shape_edges(out, 0.002, 0.03)
    g = 10.0 ** (-3.0 / 20.0) / peak([out])
    return [v * g for v in out]


def render_fire():
    """A campfire: a low, slowly breathing roar, soft hiss, and crackles
    (short noise pops with resonant snaps), some in quick clusters."""
    n = secs(2.4)
    rng = random.Random(8)
    roar = lowpass(lowpass([rng.uniform(-1, 1) for _ in range(n)], 300.0), 300.0)
    hiss_src = [rng.uniform(-1, 1) for _ in range(n + 1)]
    hiss = [hiss_src[i + 1] - hiss_src[i] for i in range(n)]
    out = [[0.0] * n, [0.0] * n]
    for i in range(n):
        t = i / SR
        breath = 0.7 + 0.3 * math.sin(2 * math.pi * 0.9 * t) * math.sin(2 * math.pi * 0.37 * t + 1)
        base = 4.0 * roar[i] * breath
        out[0][i] = base + 0.03 * hiss[i]
        out[1][i] = base + 0.03 * hiss[(i + 333) % n]
    t = 0.02
    while t < 2.3:
        count = 1 if rng.random() < 0.7 else rng.randint(2, 4)
        for _ in range(count):
            size = 2.5 * rng.uniform(0.15, 1.0) ** 2
            length = secs(rng.uniform(0.004, 0.02))
            snap = rng.uniform(1800.0, 6000.0)
            pan = rng.uniform(-0.7, 0.7)
            start = secs(t)
            for j in range(length):
                if start + j >= n:
                    break
                e = math.exp(-j / (length * 0.25))
                v = size * e * (rng.uniform(-1, 1) * 0.8 +
                                0.6 * math.sin(2 * math.pi * snap * j / SR))
                out[0][start + j] += v * (1.0 - pan) * 0.5
                out[1][start + j] += v * (1.0 + pan) * 0.5
            t += rng.uniform(0.005, 0.03)
        t += rng.expovariate(14.0)
    for c in out:
        shape_edges(c, 0.08, 0.35)
    g = 10.0 ** (-4.0 / 20.0) / peak(out)
    return [[v * g for v in c] for c in out]


# --- Files -------------------------------------------------------------------


def write_wav(path, chans):
    data = array("h")
    n = len(chans[0])
    for i in range(n):
        for c in chans:
            v = int(round(c[i] * 32767.0))
            data.append(max(-32768, min(32767, v)))
    if sys.byteorder == "big":
        data.byteswap()
    with wave.open(path, "wb") as w:
        w.setnchannels(len(chans))
        w.setsampwidth(2)
        w.setframerate(SR)
        w.writeframes(data.tobytes())


def read_wav(path):
    with wave.open(path, "rb") as w:
        if w.getsampwidth() != 2:
            raise SystemExit(path + ": expected 16-bit PCM")
        ch = w.getnchannels()
        data = array("h")
        data.frombytes(w.readframes(w.getnframes()))
    if sys.byteorder == "big":
        data.byteswap()
    return [list(data[c::ch]) for c in range(ch)], w.getframerate()


_KBPS = [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0]


def mp3_frames(data):
    """Byte offsets of the MPEG-1 Layer III 44.1 kHz frames from the start,
    plus the end offset."""
    pos, offsets = 0, []
    while pos + 4 <= len(data):
        h = data[pos:pos + 4]
        if h[0] != 0xFF or (h[1] & 0xFE) != 0xFA or (h[2] >> 2) & 3 != 0:
            break
        offsets.append(pos)
        pos += 144000 * _KBPS[h[2] >> 4] // SR + ((h[2] >> 1) & 1)
    if pos > len(data):
        offsets.pop()
        pos = offsets[-1] if offsets else 0
    return offsets + [pos]


def crc16(data):
    crc = 0
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def lame_toc(frames, kbps):
    """The seek table LAME writes for `frames` frames of a constant bit rate:
    it keeps the running bit-rate sum of every n-th frame in a bag of 400,
    halving the bag whenever it fills, and reads the bag in single
    precision."""
    size, want, seen, pos, total = 400, 1, 0, 0, 0
    bag = [0] * size
    for _ in range(frames):
        total += kbps
        seen += 1
        if seen < want:
            continue
        if pos < size:
            bag[pos] = total
            pos += 1
            seen = 0
        if pos == size:
            for i in range(1, size, 2):
                bag[i // 2] = bag[i]
            want *= 2
            pos //= 2
    toc = [0]
    for i in range(1, 100):
        index = min(int(math.floor(f32(f32(i / 100.0) * pos))), pos - 1)
        toc.append(min(255, int(256.0 * f32(bag[index]) / f32(total))))
    return bytes(toc)


def cut_mp3(data, keep):
    """Keeps the Info frame and the first `keep` audio frames, and rewrites
    the Info/LAME tag (frame and byte counts, seek table, padding, music
    length, both CRCs) for the shortened file."""
    offsets = mp3_frames(data)
    stereo_side = 32
    tag = 4 + stereo_side
    if data[tag:tag + 4] != b"Info":
        raise SystemExit("LAME wrote no Info frame")
    frames_in_file = len(offsets) - 2
    if frames_in_file <= keep:
        raise SystemExit("LAME made %d frames, need more than %d" % (frames_in_file, keep))
    out = bytearray(data[:offsets[keep + 1]])
    flags = struct.unpack(">I", out[tag + 4:tag + 8])[0]
    if flags & 7 != 7:
        raise SystemExit("unexpected Info flags %x" % flags)
    kbps = _KBPS[out[2] >> 4]
    if struct.unpack(">I", out[tag + 8:tag + 12])[0] != frames_in_file:
        raise SystemExit("LAME's frame count is not the one expected")
    if out[tag + 16:tag + 116] != lame_toc(frames_in_file, kbps):
        raise SystemExit("LAME's seek table is not the one expected")
    struct.pack_into(">II", out, tag + 8, keep, len(out))
    out[tag + 16:tag + 116] = lame_toc(keep, kbps)
    ext = tag + 8 + 8 + 100 + (4 if flags & 8 else 0)
    if out[ext:ext + 4] != b"LAME":
        raise SystemExit("no LAME extension in the Info frame")
    delay = (out[ext + 21] << 4) | (out[ext + 22] >> 4)
    # Gapless players drop `padding` samples at the end; 529 of the kept
    # frames' samples are only heard after the decoder's own delay.
    padding = 529
    out[ext + 21:ext + 24] = bytes([delay >> 4, ((delay & 15) << 4) | (padding >> 8),
                                    padding & 255])
    struct.pack_into(">I", out, ext + 28, len(out))
    struct.pack_into(">H", out, ext + 32, crc16(out[offsets[1]:]))
    struct.pack_into(">H", out, ext + 34, crc16(out[:ext + 34]))
    return bytes(out)


def run(cmd):
    subprocess.run(cmd, check=True)


def build(out_dir, work):
    os.makedirs(out_dir, exist_ok=True)
    print("title: loop %d samples (%d bars of %.3f samples, %.3f BPM), %d frames"
          % (TITLE_LOOP_LEN, TITLE_LOOP_BARS, TITLE_BEAT, 60.0 * SR / TITLE_BEAT,
             TITLE_FRAMES))
    title, lead_in = render_title()
    src = os.path.join(work, "title_source.wav")
    write_wav(src, title)
    print("title: source %d samples, music from sample %d, peak %.1f dBFS"
          % (len(title[0]), lead_in, db(peak(title))))
    raw = os.path.join(work, "title_full.mp3")
    run(["lame", "--silent", "--nohist", "-b", str(TITLE_KBPS), "--cbr", "-q", "2",
         "--noreplaygain", src, raw])
    with open(raw, "rb") as f:
        mp3 = cut_mp3(f.read(), TITLE_FRAMES)
    with open(os.path.join(out_dir, NAMES["title"]), "wb") as f:
        f.write(mp3)

    stage = render_stage()
    src = os.path.join(work, "stage_source.wav")
    write_wav(src, stage)
    print("stage: %d samples (%.2f s), peak %.1f dBFS"
          % (len(stage[0]), len(stage[0]) / SR, db(peak(stage))))
    run(["oggenc", "--quiet", "-q", "5", "-s", "5730", "-o",
         os.path.join(out_dir, NAMES["stage"]), src])

    write_wav(os.path.join(out_dir, NAMES["shout"]), [render_shout()])

    src = os.path.join(work, "fire_source.wav")
    write_wav(src, render_fire())
    run(["lame", "--silent", "--nohist", "-b", "128", "--cbr", "-q", "2",
         "--noreplaygain", src, os.path.join(out_dir, NAMES["fire"])])


# --- Checking the title loop -------------------------------------------------


def snr(ref, test):
    noise_e = sum((a - b) ** 2 for a, b in zip(ref, test))
    sig_e = sum(a * a for a in ref)
    return 10.0 * math.log10(max(sig_e, 1e-9) / max(noise_e, 1e-9))


def check_title(decoded_path, source_path=None):
    """Checks an ACM decode of the title music: length, and that going from
    the last sample back to the loop point sounds exactly like the first pass
    from the intro into the loop."""
    dec, rate = read_wav(decoded_path)
    ok = True

    def verdict(cond, text):
        nonlocal ok
        ok = ok and cond
        print(("ok   " if cond else "FAIL ") + text)

    n = len(dec[0])
    verdict(rate == SR and len(dec) == 2, "format %d Hz, %d channels" % (rate, len(dec)))
    verdict(n == TITLE_LOOP_DECODED + TITLE_LOOP_LEN,
            "decoded length %d = loop point %d + loop %d (%s)"
            % (n, TITLE_LOOP_DECODED, n - TITLE_LOOP_DECODED,
               "%d frames" % (n // MP3_FRAME) if n % MP3_FRAME == 0 else "not whole frames"))
    P, W = TITLE_LOOP_DECODED, 4096
    for ch in range(2):
        x = [float(v) for v in dec[ch]]
        # What is heard around the loop point the first time, and what is
        # heard when the player jumps from the end back to the loop point.
        first = x[P - W:P + W]
        wrap = x[n - W:n] + x[P:P + W]
        verdict(snr(first, wrap) > 20.0,
                "ch%d: join vs first pass, %d samples each side: SNR %.1f dB"
                % (ch, W, snr(first, wrap)))
        steps = sorted(abs(x[i] - x[i - 1]) for i in range(P, n))
        typical = steps[len(steps) // 2]
        big = steps[int(len(steps) * 0.999)]
        jump = abs(x[P] - x[n - 1])
        verdict(jump <= big, "ch%d: step across the join %d (first pass %d, median step %d, "
                "99.9%% of steps <= %d)" % (ch, jump, abs(x[P] - x[P - 1]), typical, big))
        tail = x[n - 2048:]
        verdict(rms([tail]) > 0.1 * rms([x[P:n]]),
                "ch%d: last 2048 samples carry music (RMS %.0f vs loop RMS %.0f)"
                % (ch, rms([tail]), rms([x[P:n]])))
    if source_path:
        src, _ = read_wav(source_path)
        for ch in range(2):
            # decoded sample i is source sample i - ACM_DELAY; the decoder may
            # also scale the level a little, so compare after the best gain
            for name, a in (("start of loop", P), ("end", n - W)):
                ref = [float(v) for v in src[ch][a - ACM_DELAY:a - ACM_DELAY + W]]
                got = [float(v) for v in dec[ch][a:a + W]]
                g = sum(r * d for r, d in zip(ref, got)) / max(1e-9, sum(r * r for r in ref))
                q = snr([g * r for r in ref], got)
                verdict(q > 30.0 and 0.9 < g < 1.1, "ch%d: decoded %s matches the source "
                        "shifted by %d: gain %.4f, SNR %.1f dB" % (ch, name, ACM_DELAY, g, q))
    print("peak %.2f dBFS" % db(max(max(abs(v) for v in c) for c in dec) / 32768.0))
    return ok


def verify(out_dir, work):
    """Decodes the title music through ACM under Wine with
    tools/diagnostics/acm_decode.c and checks it."""
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "diagnostics")
    exe = os.path.join(work, "acm_decode.exe")
    run(["x86_64-w64-mingw32-gcc-posix", "-static", "-municode", "-O2", "-o", exe,
         os.path.join(here, "acm_decode.c"), "-lmsacm32"])
    wine = shutil.which("wine64") or "/usr/lib/wine/wine64"
    if not os.path.exists(wine):
        wine = "wine"
    env = dict(os.environ, WINEDEBUG="-all")
    decoded = os.path.join(work, "title_acm.wav")
    subprocess.run([wine, exe, os.path.join(out_dir, NAMES["title"]), decoded],
                   check=True, env=env)
    return check_title(decoded, os.path.join(work, "title_source.wav"))


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--out", default=os.path.join(root, "file", "music"))
    ap.add_argument("--work", help="keep intermediate files here")
    ap.add_argument("--check-title", metavar="DECODED_WAV",
                    help="only check an ACM decode of the title music")
    ap.add_argument("--source", help="the title's source WAV, for --check-title")
    ap.add_argument("--verify", action="store_true",
                    help="after building, decode the title through ACM and check it")
    args = ap.parse_args()
    if args.check_title:
        return 0 if check_title(args.check_title, args.source) else 1
    work = args.work or tempfile.mkdtemp(prefix="make_music.")
    os.makedirs(work, exist_ok=True)
    try:
        build(args.out, work)
        if args.verify and not verify(args.out, work):
            return 1
    finally:
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
