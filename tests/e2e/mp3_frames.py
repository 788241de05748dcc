#!/usr/bin/env python3
"""Prints the number of MPEG audio frames of an MP3 file, not counting a
Xing/Info tag frame: an independent count for the end-to-end checks."""
import sys

KBPS1 = [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0]
KBPS2 = [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0]
RATES = {1: [44100, 48000, 32000], 0: [22050, 24000, 16000]}


def frame_length(b, i):
    if i + 4 > len(b) or b[i] != 0xFF or b[i + 1] < 0xF0 or (b[i + 1] >> 1) & 3 != 1:
        return 0
    mpeg1 = (b[i + 1] >> 3) & 1
    br, sr = b[i + 2] >> 4, (b[i + 2] >> 2) & 3
    if br in (0, 15) or sr == 3:
        return 0
    kbps = (KBPS1 if mpeg1 else KBPS2)[br]
    return (144000 if mpeg1 else 72000) * kbps // RATES[mpeg1][sr] + ((b[i + 2] >> 1) & 1)


data = open(sys.argv[1], "rb").read()
end = len(data) - 128 if data[-128:-125] == b"TAG" else len(data)
pos = 0
if data[:3] == b"ID3":
    size = (data[6] & 0x7F) << 21 | (data[7] & 0x7F) << 14 | (data[8] & 0x7F) << 7 | (data[9] & 0x7F)
    pos = 10 + size + (10 if data[3] == 4 and data[5] & 0x10 else 0)
while frame_length(data, pos) == 0:
    pos += 1
first = data[pos:pos + frame_length(data, pos)]
if b"Xing" in first[:64] or b"Info" in first[:64]:
    pos += len(first)
count = 0
while True:
    n = frame_length(data, pos)
    if n == 0 or pos + n > end:
        break
    pos += n
    count += 1
print(count)
