#!/usr/bin/env python3
"""Draws every picture of くるみっこ and writes them as PNG files.

Run from the repository root (or anywhere):

    python3 tools/assets/make_pictures.py            # writes file/picture/*.png
    python3 tools/assets/make_pictures.py OUT_DIR    # writes into OUT_DIR instead

Needs only Python 3's standard library, plus ImageMagick's /usr/bin/convert and
Debian's fonts-misaki for the Japanese lettering of the explanation cards
(apt-get install imagemagick fonts-misaki). The output is the same on every
run: all "randomness" comes from a fixed-seed generator below.

Conventions the game relies on:
- pure white (255, 255, 255) is the transparent colour; no visible pixel of a
  sprite is pure white, and every picture is an 8-bit RGB PNG without alpha;
- backgrounds are 640 x 480, composed at 160 x 120 and enlarged 4 times;
- the player sheet is 4 x 4 cells of 48 x 48, feet on row 45 in every cell;
- sprites drawn at scale 1 by the game (fire, cacao) are enlarged 3 times here,
  the result pictures (drawn at scale 2) twice, so that all on-screen pixels
  are 3 or 4 screen pixels wide, like the backgrounds and cards.
"""

import math
import os
import struct
import subprocess
import sys
import zlib

# ---------------------------------------------------------------------------
# Palette: the shared colours of the game's pictures.


def _hex(s):
    return (int(s[1:3], 16), int(s[3:5], 16), int(s[5:7], 16))


WHITE = (255, 255, 255)  # the transparent colour; never a visible pixel

OUT = _hex("#3b2417")  # outlines: deep brown, never black
CACAO0, CACAO1, CACAO2, CACAO3 = (_hex(c) for c in ("#3b2417", "#5e3a1e", "#8a5a2b", "#b07a45"))
CHOC0, CHOC1 = _hex("#2b160c"), _hex("#4a2614")
CREAM, PAPER = _hex("#f6e7c8"), _hex("#e8d2a6")
LEAF0, LEAF1, LEAF2 = _hex("#2f5d2b"), _hex("#4f8a3c"), _hex("#8fc25a")
FIRE0, FIRE1, FIRE2, FIRE3 = _hex("#7a1e0e"), _hex("#c8401a"), _hex("#f08a24"), _hex("#ffd34a")
SKIN1, SKIN0 = _hex("#f2c6a0"), _hex("#d89a72")
PINK, PINK2, RED = _hex("#e0507a"), _hex("#f4a0b8"), _hex("#b01c3c")
SKY, SKY2 = _hex("#7ec8e8"), _hex("#c8ecf8")
STONE0, STONE1 = _hex("#5a5a64"), _hex("#8c8c96")
# A few additions: the father's indigo work clothes, and a pale grey for his
# hair and the marble slab of the workshop.
INDIGO0, INDIGO1 = _hex("#34406e"), _hex("#56649a")
STONE2 = _hex("#c4c4cc")

PALETTE = {
    OUT, CACAO1, CACAO2, CACAO3, CHOC0, CHOC1, CREAM, PAPER, LEAF0, LEAF1, LEAF2,
    FIRE0, FIRE1, FIRE2, FIRE3, SKIN1, SKIN0, PINK, PINK2, RED, SKY, SKY2,
    STONE0, STONE1, INDIGO0, INDIGO1, STONE2,
}

# Materials: (light, middle, shadow) shades of one surface.
M_WOOD = (CACAO3, CACAO2, CACAO1)
M_DARKWOOD = (CACAO2, CACAO1, OUT)
M_CHOC = (CACAO1, CHOC1, CHOC0)
M_CREAM = (CREAM, CREAM, PAPER)
M_PAPER = (CREAM, PAPER, CACAO3)
M_SKIN = (SKIN1, SKIN1, SKIN0)
M_INDIGO = (INDIGO1, INDIGO1, INDIGO0)
M_HAIR = (STONE2, STONE2, STONE1)
M_STONE = (STONE2, STONE1, STONE0)
M_RED = (PINK, RED, FIRE0)
M_PINK = (PINK2, PINK2, PINK)
M_LEAF = (LEAF2, LEAF1, LEAF0)
M_POD = (FIRE3, FIRE2, FIRE1)
M_GOLD = (FIRE3, FIRE3, FIRE2)


class Rng:
    """A small fixed-seed generator, so every run draws the same pictures."""

    def __init__(self, seed):
        self.s = seed & 0xFFFFFFFF or 1

    def next(self):
        x = self.s
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        self.s = x
        return x

    def uniform(self, a, b):
        return a + (b - a) * (self.next() / 4294967296.0)

    def int(self, a, b):
        return a + self.next() % (b - a + 1)


# ---------------------------------------------------------------------------
# Canvas and PNG output.


class Img:
    def __init__(self, w, h, fill=WHITE):
        self.w, self.h = w, h
        self.px = [fill] * (w * h)

    def get(self, x, y, default=None):
        if 0 <= x < self.w and 0 <= y < self.h:
            return self.px[y * self.w + x]
        return default

    def put(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y * self.w + x] = c

    def rect(self, x0, y0, x1, y1, c):
        """Fills the inclusive rectangle x0..x1, y0..y1."""
        for y in range(max(0, y0), min(self.h, y1 + 1)):
            for x in range(max(0, x0), min(self.w, x1 + 1)):
                self.px[y * self.w + x] = c

    def fill(self, mask, c):
        for x, y in mask:
            self.put(x, y, c)

    def blit(self, src, dx, dy, key=WHITE):
        for y in range(src.h):
            for x in range(src.w):
                c = src.px[y * src.w + x]
                if c != key:
                    self.put(dx + x, dy + y, c)

    def scaled(self, k):
        out = Img(self.w * k, self.h * k)
        for y in range(out.h):
            row = self.px[(y // k) * self.w:(y // k + 1) * self.w]
            out.px[y * out.w:(y + 1) * out.w] = [c for c in row for _ in range(k)]
        return out

    def crop(self, x0, y0, w, h):
        out = Img(w, h)
        for y in range(h):
            for x in range(w):
                out.px[y * w + x] = self.get(x0 + x, y0 + y, WHITE)
        return out

    def mask(self, key=WHITE):
        return {(i % self.w, i // self.w) for i, c in enumerate(self.px) if c != key}


def save_png(img, path):
    """Writes an 8-bit RGB, non-interlaced PNG (no alpha channel)."""
    raw = bytearray()
    for y in range(img.h):
        raw.append(0)
        for c in img.px[y * img.w:(y + 1) * img.w]:
            raw += bytes(c)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    head = struct.pack(">IIBBBBB", img.w, img.h, 8, 2, 0, 0, 0)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


# ---------------------------------------------------------------------------
# Shapes are sets of (x, y) pixels. Coordinates are continuous: pixel (x, y)
# covers [x, x+1) x [y, y+1) and belongs to a shape when its centre does.


def m_rect(x0, y0, x1, y1):
    """The inclusive pixel rectangle x0..x1, y0..y1."""
    return {(x, y) for y in range(y0, y1 + 1) for x in range(x0, x1 + 1)}


def m_ellipse(cx, cy, rx, ry):
    out = set()
    for y in range(int(math.floor(cy - ry)) - 1, int(math.ceil(cy + ry)) + 1):
        for x in range(int(math.floor(cx - rx)) - 1, int(math.ceil(cx + rx)) + 1):
            dx, dy = (x + 0.5 - cx) / rx, (y + 0.5 - cy) / ry
            if dx * dx + dy * dy <= 1.0:
                out.add((x, y))
    return out


def m_poly(pts):
    """Even-odd fill of a polygon given in continuous coordinates."""
    out = set()
    ys = [p[1] for p in pts]
    n = len(pts)
    for y in range(int(math.floor(min(ys))), int(math.ceil(max(ys))) + 1):
        yc = y + 0.5
        xs = []
        for i in range(n):
            (ax, ay), (bx, by) = pts[i], pts[(i + 1) % n]
            if (ay <= yc < by) or (by <= yc < ay):
                xs.append(ax + (yc - ay) * (bx - ax) / (by - ay))
        xs.sort()
        for i in range(0, len(xs) - 1, 2):
            for x in range(int(math.ceil(xs[i] - 0.5)), int(math.floor(xs[i + 1] - 0.5)) + 1):
                out.add((x, y))
    return out


def m_capsule(ax, ay, bx, by, r):
    """Pixels within r of the segment A-B (a thick line with round ends)."""
    out = set()
    dx, dy = bx - ax, by - ay
    ll = dx * dx + dy * dy
    for y in range(int(min(ay, by) - r) - 1, int(max(ay, by) + r) + 2):
        for x in range(int(min(ax, bx) - r) - 1, int(max(ax, bx) + r) + 2):
            px, py = x + 0.5, y + 0.5
            t = 0.0 if ll == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / ll))
            qx, qy = ax + t * dx - px, ay + t * dy - py
            if qx * qx + qy * qy <= r * r:
                out.add((x, y))
    return out


def m_line(x0, y0, x1, y1):
    """A one-pixel Bresenham line between integer pixels."""
    out = set()
    x0, y0, x1, y1 = int(round(x0)), int(round(y0)), int(round(x1)), int(round(y1))
    dx, dy = abs(x1 - x0), -abs(y1 - y0)
    sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
    err = dx + dy
    while True:
        out.add((x0, y0))
        if x0 == x1 and y0 == y1:
            return out
        e2 = 2 * err
        if e2 >= dy:
            err += dy
            x0 += sx
        if e2 <= dx:
            err += dx
            y0 += sy


def m_shift(mask, dx, dy):
    return {(x + dx, y + dy) for x, y in mask}


def m_flip(mask, axis_x):
    """Mirrors a shape left-right about the vertical line x = axis_x."""
    return {(int(round(2 * axis_x - x - 1)), y) for x, y in mask}


def edge(mask, diagonal=False):
    """The pixels of a shape that touch its outside."""
    nb = ((1, 0), (-1, 0), (0, 1), (0, -1))
    if diagonal:
        nb += ((1, 1), (1, -1), (-1, 1), (-1, -1))
    return {(x, y) for x, y in mask if any((x + a, y + b) not in mask for a, b in nb)}


def grow(mask, diagonal=False):
    nb = ((1, 0), (-1, 0), (0, 1), (0, -1))
    if diagonal:
        nb += ((1, 1), (1, -1), (-1, 1), (-1, -1))
    return mask | {(x + a, y + b) for x, y in mask for a, b in nb}


def paint(img, mask, mat, outline=OUT, light=1, dark=1, ldir=(-1, -1), dither=False):
    """Fills a shape with a material lit from the top left and outlines it.

    `mat` is (light, middle, shadow) or one colour. The shadow band is `dark`
    pixels wide on the side away from the light, the light band `light` wide
    on the lit side; with `dither` the shadow's inner row is checkered so the
    turn of the surface looks softer. The outline is the shape's own edge, so
    parts painted later draw their line over parts painted before.
    """
    if isinstance(mat[0], int):
        mat = (mat, mat, mat)
    hi, mid, lo = mat
    rim = edge(mask) if outline else set()
    lx, ly = ldir
    for x, y in mask:
        if (x, y) in rim:
            img.put(x, y, outline)
            continue
        c = mid
        if dark and any((x - lx * k, y - ly * k) not in mask or (x - lx * k, y - ly * k) in rim for k in range(1, dark + 1)):
            c = lo
        elif dither and dark and (x + y) % 2 == 0 and any(
            (x - lx * k, y - ly * k) not in mask or (x - lx * k, y - ly * k) in rim for k in range(1, dark + 2)
        ):
            c = lo
        elif light and any((x + lx * k, y + ly * k) not in mask or (x + lx * k, y + ly * k) in rim for k in range(1, light + 1)):
            c = hi
        img.put(x, y, c)


def checker(img, mask, a, b, phase=0):
    for x, y in mask:
        img.put(x, y, a if (x + y + phase) % 2 == 0 else b)


def dots(img, mask, c, every=4, phase=0):
    """A sparse regular sprinkle of one colour over a shape."""
    for x, y in mask:
        if (x + 2 * y + phase) % every == 0 and y % 2 == phase % 2:
            img.put(x, y, c)


# ---------------------------------------------------------------------------
# Lettering: Debian's misaki 8 x 8 Japanese pixel font, rasterised by
# ImageMagick without anti-aliasing and read back as a 1-bit bitmap.

FONT = "/usr/share/fonts/truetype/misaki/misaki_gothic_2nd.ttf"
CONVERT = "/usr/bin/convert"
_text_cache = {}


def text_bits(s):
    """Returns (width, height, rows) of the text set in misaki at 8 px."""
    if s in _text_cache:
        return _text_cache[s]
    if not os.path.exists(FONT):
        sys.exit("make_pictures: %s is missing (apt-get install fonts-misaki)" % FONT)
    if not os.path.exists(CONVERT):
        sys.exit("make_pictures: %s is missing (apt-get install imagemagick)" % CONVERT)
    # "label:" would read a file for a leading "@" and expands "%" escapes.
    assert "%" not in s and not s.startswith("@")
    cmd = [CONVERT, "-background", "white", "-fill", "black", "-font", FONT, "-pointsize", "8",
           "+antialias", "label:" + s, "-compress", "none", "pbm:-"]
    words = subprocess.run(cmd, check=True, stdout=subprocess.PIPE).stdout.decode("ascii").split()
    assert words[0] == "P1"
    w, h = int(words[1]), int(words[2])
    bits = [int(v) for v in words[3:3 + w * h]]
    rows = [bits[y * w:(y + 1) * w] for y in range(h)]
    while rows and not any(rows[-1]):
        rows.pop()
    _text_cache[s] = (w, len(rows), rows)
    return _text_cache[s]


def text_width(s, scale=1):
    return text_bits(s)[0] * scale


def draw_text(img, x, y, s, c, scale=1, shadow=None):
    w, h, rows = text_bits(s)
    for pass_c, ox in ((shadow, 1), (c, 0)):
        if pass_c is None:
            continue
        for ty in range(h):
            for tx in range(w):
                if rows[ty][tx]:
                    for sy in range(scale):
                        for sx in range(scale):
                            img.put(x + tx * scale + sx + ox, y + ty * scale + sy + ox, pass_c)


def draw_text_outlined(img, x, y, s, c, outline, scale=1):
    """Text with a one-pixel rim all round, for lettering over pictures."""
    w, h, rows = text_bits(s)
    ink = set()
    for ty in range(h):
        for tx in range(w):
            if rows[ty][tx]:
                ink |= m_rect(x + tx * scale, y + ty * scale, x + tx * scale + scale - 1, y + ty * scale + scale - 1)
    img.fill(grow(ink, diagonal=True) - ink, outline)
    img.fill(ink, c)
