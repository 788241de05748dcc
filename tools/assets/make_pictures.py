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
MARBLE = _hex("#a8a8b2")  # the workshop slab: mid grey, so white, red, blue and yellow all read on it

PALETTE = {
    OUT, CACAO1, CACAO2, CACAO3, CHOC0, CHOC1, CREAM, PAPER, LEAF0, LEAF1, LEAF2,
    FIRE0, FIRE1, FIRE2, FIRE3, SKIN1, SKIN0, PINK, PINK2, RED, SKY, SKY2,
    STONE0, STONE1, INDIGO0, INDIGO1, STONE2, MARBLE,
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
    x0, y0, x1, y1 = (int(math.floor(v)) for v in (x0, y0, x1, y1))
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


# ---------------------------------------------------------------------------
# The father: a stocky old man with a red headband, indigo work clothes and a
# cream apron, turned a little to the right. One body, posed per cell.


def _leg(img, hip_x, top, foot_y, foot_dx=0):
    """One trouser leg from the apron down to a brown sandal at foot_y."""
    paint(img, m_rect(hip_x, top, hip_x + 5, foot_y - 2), M_INDIGO, dark=1, light=0)
    shoe = m_ellipse(hip_x + 3.5 + foot_dx, foot_y - 0.5, 4.5, 2.2) | m_rect(hip_x + foot_dx, foot_y - 1, hip_x + 6 + foot_dx, foot_y)
    shoe = {(x, y) for x, y in shoe if y <= foot_y}
    paint(img, shoe, M_DARKWOOD, light=1, dark=0)


def _arm(img, shoulder, elbow, hand):
    sx, sy = shoulder
    ex, ey = elbow
    hx, hy = hand
    fore = m_capsule(ex, ey, hx, hy, 2.1)
    upper = m_capsule(sx, sy, ex, ey, 2.8)
    paint(img, upper, M_INDIGO, dark=1, light=1)
    paint(img, fore, M_SKIN, dark=1, light=0)
    paint(img, m_ellipse(hx + 0.5, hy + 0.5, 2.6, 2.4), M_SKIN, dark=1, light=1)


def _head(img, ox, oy, face):
    cx, cy = 25 + ox, 13 + oy
    skull = m_ellipse(cx, cy, 8.6, 8.3) | m_rect(18 + ox, 12 + oy, 32 + ox, 19 + oy)
    skull = {(x, y) for x, y in skull if y <= 21 + oy}
    # ear on the far (left) side
    ear = m_ellipse(16.5 + ox, 14.5 + oy, 2.2, 2.6)
    paint(img, ear, M_SKIN, dark=1, light=0)
    img.put(16 + ox, 14 + oy, SKIN0)
    paint(img, skull, M_SKIN, dark=2, light=1)
    # short grey hair above the headband and at the back of the head
    hair = {(x, y) for x, y in skull if y <= 7 + oy} | {(x, y) for x, y in skull if x <= 19 + ox and y <= 15 + oy}
    hair = {(x, y) for x, y in hair if (x, y) not in edge(skull)}
    for x, y in hair:
        img.put(x, y, STONE1 if (x + y) % 3 == 0 else STONE2)
    # headband round the forehead, knot and tails at the back
    band = {(x, y) for x, y in skull if 7 + oy <= y <= 9 + oy}
    for x, y in band:
        c = RED if y == 8 + oy else (PINK if y == 7 + oy else FIRE0)
        if (x, y) in edge(skull):
            c = OUT
        img.put(x, y, c)
    tail1 = m_poly([(16 + ox, 6.5 + oy), (10 + ox, 3.5 + oy), (8.5 + ox, 6.5 + oy), (15 + ox, 9.5 + oy)])
    tail2 = m_poly([(16 + ox, 8.5 + oy), (9.5 + ox, 11 + oy), (10 + ox, 14 + oy), (16 + ox, 11 + oy)])
    paint(img, tail1, M_RED, dark=1, light=0, ldir=(1, -1))
    paint(img, tail2, M_RED, dark=1, light=0, ldir=(1, -1))
    paint(img, m_ellipse(16.5 + ox, 8.5 + oy, 2.4, 2.4), M_RED, dark=0, light=0)
    img.put(16 + ox, 8 + oy, PINK)
    # stern bushy brows, small eyes, big round nose, drooping moustache
    if face == "grit":
        brows = [(22, 10), (23, 10), (24, 11), (27, 11), (28, 10), (29, 10), (30, 10)]
    else:
        brows = [(22, 10), (23, 11), (24, 11), (25, 12), (28, 12), (29, 11), (30, 11), (31, 10)]
    for x, y in brows:
        img.put(x + ox, y + oy, STONE0)
        img.put(x + ox, y + oy + 1, STONE1 if face != "grit" else STONE0)
    if face in ("grit", "strain"):
        for x, y in ((23, 13), (24, 14), (23, 15), (29, 13), (28, 14), (29, 15)):
            img.put(x + ox, y + oy, OUT)
    else:
        for x, y in ((24, 13), (24, 14), (29, 13), (29, 14)):
            img.put(x + ox, y + oy, OUT)
        if face == "focus":
            img.put(24 + ox, 13 + oy, SKIN0)
            img.put(29 + ox, 13 + oy, SKIN0)
    # cheeks
    img.put(21 + ox, 16 + oy, PINK2)
    img.put(22 + ox, 16 + oy, PINK2)
    img.put(32 + ox, 16 + oy, PINK2)
    nose = m_ellipse(28 + ox, 15.5 + oy, 2.0, 1.8)
    paint(img, nose, (SKIN1, SKIN0, SKIN0), dark=0, light=0, outline=OUT)
    img.put(27 + ox, 15 + oy, SKIN1)
    img.put(28 + ox, 15 + oy, SKIN0)
    tache = m_poly([(22 + ox, 18.5 + oy), (24 + ox, 16.5 + oy), (27 + ox, 17 + oy), (30 + ox, 16.5 + oy), (33 + ox, 18 + oy),
                    (33 + ox, 20 + oy), (30 + ox, 19 + oy), (27 + ox, 19.6 + oy), (24 + ox, 19 + oy), (21.5 + ox, 20.5 + oy)])
    paint(img, tache, M_HAIR, dark=1, light=0)
    if face == "grit":
        for x in range(25, 30):
            img.put(x + ox, 20 + oy, CREAM if x % 2 else STONE2)
        img.put(24 + ox, 20 + oy, OUT)
        img.put(30 + ox, 20 + oy, OUT)
        img.put(27 + ox, 21 + oy, OUT)
    elif face == "blow":
        paint(img, m_ellipse(28.5 + ox, 20.5 + oy, 1.5, 1.5), (CHOC1,) * 3, dark=0, light=0)
    else:
        for x in range(26, 29):
            img.put(x + ox, 20 + oy, CACAO1)


def _sweat(img, x, y):
    drop = m_poly([(x + 1, y), (x + 3, y + 3), (x + 2, y + 5), (x, y + 5), (x - 1, y + 3)])
    paint(img, drop, (SKY2, SKY, SKY), outline=OUT, dark=0, light=0)
    img.put(x, y + 3, SKY2)


def father(pose):
    """Draws one 48 x 48 cell of the father in the given pose."""
    img = Img(48, 48)
    ox, oy = pose.get("dx", 0), pose.get("dy", 0)
    ax, ay = (0, 0) if pose.get("absolute_arms") else (ox, oy)
    for draw in pose.get("behind", ()):
        draw(img, ox, oy)
    for side in ("far", "near"):
        arm = pose["arms"][side]
        if arm.get("behind"):
            _arm(img, *(tuple((p[0] + ax, p[1] + ay) for p in (arm["s"], arm["e"], arm["h"]))))
    legs = pose.get("legs", "stand")
    if legs is not None:
        lift_l = 2 if legs == "walkL" else 0
        lift_r = 2 if legs == "walkR" else 0
        wide = 2 if legs == "wide" else 0
        _leg(img, 17 - wide + ox, 34 + oy, 45 - lift_l, foot_dx=-1 if legs == "walkL" else 0)
        _leg(img, 26 + wide + ox, 34 + oy, 45 - lift_r, foot_dx=1 if legs == "walkR" else 0)
    torso = m_ellipse(24.5 + ox, 25 + oy, 11.5, 5) | m_rect(13 + ox, 25 + oy, 35 + ox, 36 + oy) | m_ellipse(25.5 + ox, 31 + oy, 11.5, 6.5)
    torso = {(x, y) for x, y in torso if y <= 37 + oy}
    paint(img, torso, M_INDIGO, dark=2, light=1)
    # collar: the cream undershirt in a V at the neck
    paint(img, m_poly([(21 + ox, 20 + oy), (29 + ox, 20 + oy), (25 + ox, 26 + oy)]), M_CREAM, dark=0, light=0)
    apron = m_poly([(19 + ox, 24 + oy), (32 + ox, 24 + oy), (32 + ox, 30 + oy), (34 + ox, 31 + oy), (34 + ox, 41 + oy),
                    (16 + ox, 41 + oy), (16 + ox, 31 + oy), (19 + ox, 30 + oy)])
    paint(img, apron, M_PAPER, dark=1, light=1)
    for x in range(17 + ox, 34 + ox):
        img.put(x, 31 + oy, CACAO3)  # apron string at the waist
    paint(img, m_rect(21 + ox, 34 + oy, 28 + ox, 38 + oy), M_CREAM, dark=0, light=0, outline=CACAO3)  # pocket
    paint(img, m_ellipse(24.5 + ox, 36 + oy, 1.6, 1.5), (PINK, PINK, PINK), outline=RED, dark=0, light=0)  # a heart patch
    img.put(24 + ox, 37 + oy, RED)
    for x, y in ((19, 21), (19, 22), (19, 23), (31, 21), (31, 22), (31, 23)):
        img.put(x + ox, y + oy, PAPER)  # straps over the shoulders
    _head(img, ox, oy, pose.get("face", "stern"))
    for side in ("far", "near"):
        arm = pose["arms"][side]
        if not arm.get("behind"):
            _arm(img, *(tuple((p[0] + ax, p[1] + ay) for p in (arm["s"], arm["e"], arm["h"]))))
            for draw in arm.get("holds", ()):
                draw(img, ox, oy)
    for x, y in pose.get("cut", ()):
        img.put(x, y, WHITE)
    for draw in pose.get("front", ()):
        draw(img, ox, oy)
    if pose.get("sweat"):
        _sweat(img, 36 + ox, 6 + oy)
    return img


def _basket(img, ox, oy):
    """The harvest basket on his back, with pods looking over the rim."""
    leaf(img, 8 + ox, 17 + oy, -115, 8, 2.0)
    for cx, cy, mat in ((4.5, 14.5, POD_YELLOW), (11.5, 15, POD_RED)):
        pod = m_ellipse(cx + ox, cy + oy, 3.6, 5.2)
        paint(img, pod, mat, dark=1, light=0)
        for dy in (-2, -1, 0, 1, 2):
            img.put(int(cx) + ox, int(cy) + oy + dy, mat[2] if dy % 2 == 0 else mat[1])
        img.put(int(cx) + ox - 2, int(cy) + oy - 2, CREAM)
    body = m_poly([(0 + ox, 18 + oy), (16 + ox, 18 + oy), (14 + ox, 35 + oy), (2 + ox, 35 + oy)])
    paint(img, body, M_WOOD, dark=1, light=1)
    for x, y in body - edge(body):
        if (y - 18) % 4 == 2 or ((x + (y // 4) * 2) % 4 == 0 and (y - 18) % 4 != 2):
            img.put(x, y, CACAO2)
    paint(img, m_rect(0 + ox, 18 + oy, 16 + ox, 20 + oy), M_WOOD, dark=1, light=0)


def _fan(cx, cy, hx, hy):
    """A round paper fan whose face is centred at (cx, cy), held at (hx, hy)."""

    def draw(img, ox, oy):
        paint(img, m_capsule(hx + ox + 0.5, hy + oy + 0.5, cx + ox, cy + oy, 0.8), (CACAO2,) * 3, outline=CACAO2)
        face = m_ellipse(cx + ox, cy + oy, 5.1, 6.1)
        paint(img, face, M_CREAM, dark=1, light=0)
        heart = m_ellipse(cx + ox - 1.0, cy + oy - 0.8, 1.5, 1.5) | m_ellipse(cx + ox + 1.0, cy + oy - 0.8, 1.5, 1.5) | m_poly(
            [(cx + ox - 2.5, cy + oy - 0.5), (cx + ox + 2.5, cy + oy - 0.5), (cx + ox, cy + oy + 2.5)])
        img.fill(heart, RED)
        img.put(int(cx + ox - 1), int(cy + oy - 1), PINK)
        hand = m_ellipse(hx + ox + 0.5, hy + oy + 0.5, 2.6, 2.4)
        paint(img, hand, M_SKIN, dark=1, light=1)

    return draw


def _wind(points):
    def draw(img, ox, oy):
        for (x0, y0, x1, y1) in points:
            img.fill(m_line(x0 + ox, y0 + oy, x1 + ox, y1 + oy), SKY)

    return draw


def _mallet(grip, angle, hands):
    """The wooden pounding mallet: a handle from the grip, a barrel head across its end."""

    def draw(img, ox, oy):
        gx, gy = grip
        ca, sa = math.cos(math.radians(angle)), math.sin(math.radians(angle))
        ex, ey = gx + 10 * ca, gy + 10 * sa
        back_x, back_y = gx - 3 * ca, gy - 3 * sa
        paint(img, m_capsule(back_x, back_y, ex, ey, 1.5), M_WOOD, dark=1, light=0)
        px, py = -sa, ca  # along the head
        hl, ht = 6.5, 3.6  # half length, half thickness
        corners = [(ex + px * hl + ca * ht, ey + py * hl + sa * ht), (ex - px * hl + ca * ht, ey - py * hl + sa * ht),
                   (ex - px * hl - ca * ht, ey - py * hl - sa * ht), (ex + px * hl - ca * ht, ey + py * hl - sa * ht)]
        head = m_poly(corners)
        paint(img, head, M_WOOD, dark=2, light=1)
        # iron bands near both ends of the head
        for t in (-4.0, 4.0):
            band = m_capsule(ex + px * t + ca * (ht - 0.6), ey + py * t + sa * (ht - 0.6),
                             ex + px * t - ca * (ht - 0.6), ey + py * t - sa * (ht - 0.6), 0.5) & (head - edge(head))
            img.fill(band, STONE1)
        for hx, hy in hands:
            paint(img, m_ellipse(hx + 0.5, hy + 0.5, 2.7, 2.4), M_SKIN, dark=1, light=1)

    return draw


def _stars(points):
    def draw(img, ox, oy):
        for x, y in points:
            star = {(x, y), (x - 1, y), (x + 1, y), (x, y - 1), (x, y + 1)}
            paint(img, grow(star), (FIRE3,) * 3, outline=OUT)
            img.put(x, y, CREAM)

    return draw


def _bowl_and_spoon(img, ox, oy):
    """A cream mixing bowl of melted chocolate hugged to the belly, a spatula in it."""
    # the spatula, its blade down in the chocolate
    paint(img, m_capsule(39 + ox, 17 + oy, 30 + ox, 27 + oy, 1.1), (CACAO3, CACAO3, CACAO2), dark=0, light=0)
    bowl = {(x, y) for x, y in m_ellipse(25 + ox, 29 + oy, 10.5, 7.5) if y >= 28 + oy} | m_ellipse(25 + ox, 28 + oy, 10.5, 3.2)
    paint(img, bowl, M_CREAM, dark=2, light=1)
    for x, y in sorted(bowl - edge(bowl)):
        if y == 32 + oy:
            img.put(x, y, RED)
    choc = m_ellipse(25 + ox, 28 + oy, 8.5, 2.1)
    img.fill(choc, CHOC1)
    img.fill(m_line(19 + ox, 28 + oy, 23 + ox, 27 + oy), CACAO2)
    img.fill(m_line(26 + ox, 29 + oy, 30 + ox, 29 + oy), CHOC0)
    paint(img, m_capsule(31 + ox, 26 + oy, 29 + ox, 29 + oy, 1.3), (CACAO3, CACAO2, CACAO2), outline=CACAO1, dark=0, light=0)
    paint(img, m_ellipse(37.5 + ox, 19.5 + oy, 2.6, 2.4), M_SKIN, dark=1, light=1)
    # a drip on the rim and the swirl marks of the stirring
    img.put(16 + ox, 29 + oy, CHOC1)
    img.put(16 + ox, 30 + oy, CHOC1)
    for x, y in ((40, 18), (41, 19), (42, 21), (42, 22), (41, 24)):
        img.put(x + ox, y + oy, CACAO3)
    for x, y in ((8, 21), (7, 22), (7, 24)):
        img.put(x + ox, y + oy, CACAO3)


SHOULDER_FAR, SHOULDER_NEAR = (14, 25), (35, 25)


def player_sheet(cut):
    """The 4 x 4 sheet of 48 x 48 cells; `cut` hides the legs behind the mortar."""
    walk_arms = [
        {"far": {"s": SHOULDER_FAR, "e": (11, 29), "h": (9, 32), "behind": True}, "near": {"s": SHOULDER_NEAR, "e": (39, 28), "h": (41, 31)}},
        {"far": {"s": SHOULDER_FAR, "e": (12, 30), "h": (12, 34)}, "near": {"s": SHOULDER_NEAR, "e": (37, 30), "h": (37, 35)}},
        {"far": {"s": SHOULDER_FAR, "e": (14, 29), "h": (17, 33)}, "near": {"s": SHOULDER_NEAR, "e": (36, 30), "h": (33, 34)}},
    ]
    poses = {}
    for i, legs in enumerate(("walkL", "stand", "walkR")):
        poses[i] = {"legs": legs, "dy": -1 if legs == "stand" else 0, "arms": walk_arms[i], "behind": [_basket], "face": "stern"}
    # fanning the fire on his right: fan up, level, down, level again (sweating now)
    fan_frames = [((39, 15), (38, 21), (41, 9)), ((39, 22), (39, 26), (42, 18)), ((38, 29), (39, 28), (42, 30)), ((39, 22), (39, 26), (42, 18))]
    for i, (hand, elbow, face) in enumerate(fan_frames):
        wind = []
        poses[4 + i] = {
            "legs": "wide", "dy": 1 if i == 2 else 0, "face": "blow" if i in (1, 3) else "strain",
            "arms": {"far": {"s": SHOULDER_FAR, "e": (9, 30), "h": (14, 32)},
                     "near": {"s": SHOULDER_NEAR, "e": elbow, "h": hand, "holds": [_fan(face[0], face[1], *hand)]}},
            "front": [_wind(wind)], "sweat": i == 3,
        }
    # Behind the mortar he swings a mallet: wound up over his head, on the way
    # down, and striking the pod in the bowl. Coordinates are the cell's own.
    swings = (((26, 15), -95, [(26, 13), (26, 18)], (30, 20), -2, "strain"),
              ((25, 23), -40, [(26, 21), (23, 24)], (30, 26), -1, "stern"),
              ((19, 33), 0, [(20, 33), (16, 33)], (28, 30), 0, "grit"))
    for i, (grip, angle, hands, elbow, dy, face) in enumerate(swings):
        mallet = _mallet(grip, angle, hands)
        poses[8 + i] = {
            "legs": None, "dx": -8, "dy": dy, "face": face, "absolute_arms": True,
            "arms": {"far": {"s": (6, 26 + dy), "e": (6, 28 + dy), "h": (6, 29 + dy), "behind": True},
                     "near": {"s": (26, 25 + dy), "e": elbow, "h": hands[0]}},
            "front": [mallet] + ([_stars([(24, 38), (39, 37)])] if i == 2 else [])
            + ([_wind([(35, 7, 37, 9), (37, 11, 38, 13)])] if i == 1 else []),
            "cut": cut,
        }
    poses[12] = {
        "legs": "stand", "face": "focus",
        "arms": {"far": {"s": SHOULDER_FAR, "e": (12, 30), "h": (15, 33)},
                 "near": {"s": SHOULDER_NEAR, "e": (40, 26), "h": (37, 19)}},
        "front": [_bowl_and_spoon],
    }
    sheet = Img(192, 192)
    for i, pose in poses.items():
        sheet.blit(father(pose), (i % 4) * 48, (i // 4) * 48)
    return sheet


# ---------------------------------------------------------------------------
# The cacao pod, the roasting fire and the four chocolates.


def pod_shape(x0, y0, length, height):
    """A ribbed cacao pod lying on its side, pointed at both ends."""
    out = set()
    cx, cy = x0 + length / 2.0, y0 + height / 2.0
    for y in range(int(y0) - 1, int(y0 + height) + 2):
        for x in range(int(x0) - 1, int(x0 + length) + 2):
            u = (x + 0.5 - cx) / (length / 2.0)
            if abs(u) >= 1:
                continue
            half = (height / 2.0) * (1 - u * u) ** 0.6 * (1 - 0.12 * u)  # a little fuller at the stem end
            if abs(y + 0.5 - cy) <= half:
                out.add((x, y))
    return out


def draw_pod(img, x0, y0, length, height, mat=M_POD, ribs=True):
    pod = pod_shape(x0, y0, length, height)
    paint(img, pod, mat, dark=2, light=1, dither=True)
    if ribs:
        cx, cy = x0 + length / 2.0, y0 + height / 2.0
        inner = pod - edge(pod)
        for k, reach in ((-0.5, 0.6), (0.1, 0.72), (0.62, 0.6)):
            for x in range(int(x0) + 1, int(x0 + length) - 1):
                u = (x + 0.5 - cx) / (length / 2.0)
                if abs(u) > reach:
                    continue
                half = (height / 2.0) * (1 - u * u) ** 0.6 * (1 - 0.12 * u)
                y = int(math.floor(cy + k * half))
                if (x, y) in inner:
                    img.put(x, y, mat[2])  # a furrow between two ribs
                    if k < 0 and abs(u) < 0.45 and (x, y - 1) in inner:
                        img.put(x, y - 1, mat[0])  # the rib above it catches the light
    return pod


def cacao_picture():
    """The ripe pod with its stalk; 23 x 14, enlarged three times."""
    img = Img(23, 14)
    paint(img, m_rect(0, 5, 3, 8), M_DARKWOOD, dark=0, light=0)
    img.put(1, 6, CACAO3)
    img.put(2, 6, CACAO2)
    img.put(1, 7, CACAO2)
    img.put(2, 7, CACAO2)
    draw_pod(img, 2, 0, 21, 14)
    for x, y in ((8, 2), (9, 2), (10, 2)):
        img.put(x, y, CREAM)
    return img.scaled(3)


def _tongue(mask, bx, by, r, tx, ty, sway, phase):
    """One flame tongue: a round base narrowing into a swaying tip."""
    steps = 24
    for i in range(steps + 1):
        t = i / float(steps)
        x = bx + (tx - bx) * t + sway * math.sin(math.pi * t * 1.3 + phase) * t
        y = by + (ty - by) * t
        rad = r * (1 - t) ** 0.9 + 0.4
        mask |= m_ellipse(x, y, rad, rad)


def fire_frame(f):
    """Frame f of the five-frame fire loop, 32 x 32 before enlarging."""
    img = Img(32, 32)
    ph = 2 * math.pi * f / 5.0
    layers = []
    for scale, drop in ((1.0, 0.0), (0.68, 5.0), (0.38, 10.0)):
        m = set()
        tongues = ((16, 21, 7.0, 16 + 2.0 * math.sin(ph), 2 + 2.0 * math.cos(ph), 2.0, ph),
                   (11, 22, 4.6, 7 + 1.5 * math.sin(ph + 2.1), 9 + 2.0 * math.sin(ph + 1.0), 1.5, ph + 1.7),
                   (21, 22, 4.6, 25 + 1.5 * math.sin(ph + 4.2), 8 + 2.0 * math.sin(ph + 3.1), 1.5, ph + 3.4),
                   (14, 22, 3.5, 11 + 1.5 * math.cos(ph), 5 + 2.5 * math.cos(ph + 2.5), 1.0, ph + 0.8))
        for bx, by, r, tx, ty, sway, p in tongues:
            _tongue(m, bx, by + (1 - scale) * 1.5, r * scale, bx + (tx - bx) * scale, by - (by - ty) * scale + drop * 0.3,
                    sway * scale, p)
        layers.append(m)
    outer, mid, core = layers
    mid &= outer
    core &= mid
    # logs under the flames: two crossed, with pale cut ends
    for (ax, ay, bx, by) in ((5, 28, 26, 25), (6, 25, 27, 29)):
        log = m_capsule(ax, ay, bx, by, 2.2)
        paint(img, log, M_WOOD, dark=1, light=1)
        paint(img, m_ellipse(bx + 0.5, by + 0.5, 2.6, 2.6), M_PAPER, dark=0, light=0)
        img.put(bx, by, CACAO3)
    paint(img, outer, (FIRE1,) * 3, outline=FIRE0)
    img.fill(mid - edge(mid), FIRE2)
    img.fill(core - edge(core), FIRE3)
    img.fill({(x, y) for x, y in core - edge(core) if y >= 19}, CREAM)
    # glowing embers at the foot of the fire
    for x in range(8, 25):
        if (x * 7 + f) % 5 == 0:
            img.put(x, 26 + (x % 2), FIRE3)
    # sparks rising in a loop
    for k, sx in enumerate((6, 12, 20, 26)):
        y = 20 - ((f * 4 + k * 9) % 20)
        x = sx + (1 if (f + k) % 2 else 0)
        if img.get(x, y) == WHITE:
            img.put(x, y, FIRE3)
            for a, b in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                if img.get(x + a, y + b) == WHITE:
                    img.put(x + a, y + b, FIRE1 if b >= 0 else WHITE)
    return img


def fire_strip():
    strip = Img(160, 32)
    for f in range(5):
        strip.blit(fire_frame(f), f * 32, 0)
    return strip.scaled(3)


def _sparkle(img, x, y, big=False, c=FIRE3):
    pts = [(x, y), (x - 1, y), (x + 1, y), (x, y - 1), (x, y + 1)]
    if big:
        pts += [(x - 2, y), (x + 2, y), (x, y - 2), (x, y + 2)]
    for p in pts:
        img.put(p[0], p[1], c)
    img.put(x, y, CREAM)


def heart_shape(cx, top, w, h):
    """A heart about w wide and h tall with its top edge at `top`."""
    r = w / 4.0
    lobes = m_ellipse(cx - r, top + r, r + 0.3, r + 0.3) | m_ellipse(cx + r, top + r, r + 0.3, r + 0.3)
    tip = m_poly([(cx - 2 * r - 0.2, top + r * 1.1), (cx + 2 * r + 0.2, top + r * 1.1), (cx, top + h)])
    return lobes | tip


HEART_9 = (".ooo.ooo.",
           "oHHMoMMMo",
           "oHMMMMMMo",
           "oMMMMMMDo",
           ".oMMMMDo.",
           "..oMMDo..",
           "...oDo...",
           "....o....")


def small_heart(img, x, y, mid=RED, hi=PINK, dark=FIRE0, outline=OUT):
    """The 9 x 8 pixel heart used on the cards."""
    for j, row in enumerate(HEART_9):
        for i, ch in enumerate(row):
            c = {"o": outline, "H": hi, "M": mid, "D": dark}.get(ch)
            if c:
                img.put(x + i, y + j, c)


# The result pictures share one 74 x 62 canvas (148 x 124 once enlarged, drawn
# at scale 2 centred on (320, 240)). Each is drawn standing on the line
# y = GROUND and then lowered by RESULT_DROP, so it rests on y = 59, which falls
# on the top of the mortar of the crush background the result screen reuses:
# each piece seems set out on the mortar.
RESULT_W, RESULT_H, GROUND, RESULT_DROP = 74, 58, 54, 5


def _finish_result(img):
    out = Img(RESULT_W, RESULT_H + 4)
    assert all(c == WHITE for c in img.px[(RESULT_H + 4 - RESULT_DROP) * RESULT_W:])
    out.blit(img, 0, RESULT_DROP)
    return out.scaled(2)


def _plate(img, cx, rx, ry, mat, rim=None, chip=False):
    plate = m_ellipse(cx, GROUND - ry + 0.5, rx, ry)
    if chip:
        plate -= m_ellipse(cx + rx - 1, GROUND - ry - 1, 3, 2.5)
    paint(img, plate, mat, dark=1, light=0, ldir=(0, -1))
    well = m_ellipse(cx, GROUND - ry + 0.5, rx - 4, ry - 1.6)
    img.fill(edge(well) & {(x, y) for x, y in well if y >= GROUND - ry}, mat[2])
    if rim:
        for x, y in sorted(edge(plate)):
            inner = (x, y - 1) if y > GROUND - ry else (x, y + 1)
            if inner in plate and inner not in edge(plate) and (x % 2 == 0):
                img.put(inner[0], inner[1], rim)
    return plate


def choco_d():
    """A lumpy, burnt blob on a chipped plate, smoke curling off it."""
    img = Img(RESULT_W, RESULT_H)
    _plate(img, 37, 25, 7, M_STONE, rim=STONE2, chip=True)
    blob = set()
    for cx, cy, rx, ry in ((37, 45, 14, 5), (31, 41, 7, 6), (42, 39, 8, 6.5), (36, 35, 5.5, 4.5), (48, 44, 5, 3.5),
                           (26, 45, 5, 3.5), (40, 33, 3.5, 3)):
        blob |= m_ellipse(cx, cy, rx, ry)
    paint(img, blob, (CHOC1, CHOC0, CHOC0), dark=1, light=1)
    rng = Rng(7)
    for x, y in sorted(blob - edge(blob)):
        v = rng.next() % 100
        if v < 8:
            img.put(x, y, STONE0)
        elif v < 12:
            img.put(x, y, CACAO1)
    # cracks, and a few crumbs that fell off
    for x, y in ((31, 43), (32, 44), (33, 44), (34, 45), (43, 41), (44, 42), (44, 43), (45, 44), (38, 37), (39, 38)):
        img.put(x, y, OUT)
    for x, y in ((29, 38), (30, 37), (40, 35), (41, 34)):
        img.put(x, y, CACAO1)
    for x, y in ((19, 49), (55, 49), (52, 51)):
        paint(img, m_rect(x, y, x + 1, y + 1), (CHOC0,) * 3, outline=OUT)
    # smoke: three grey curls
    for k, (sx, sy) in enumerate(((30, 30), (39, 27), (47, 32))):
        for i in range(11):
            x = sx + int(round(2 * math.sin(i * 0.8 + k * 2)))
            y = sy - i
            img.put(x, y, STONE1 if i < 5 else STONE2)
            img.put(x + 1, y, STONE2 if i < 7 else STONE1)
    return _finish_result(img)


def choco_c():
    """A plain chocolate bar of eight squares, half out of its paper wrapper,
    on a wooden board."""
    img = Img(RESULT_W, RESULT_H)
    board = m_poly([(6, 44), (62, 40), (69, 50), (13, 54)])
    paint(img, board, M_WOOD, dark=1, light=1)
    board_side = m_poly([(14, 54), (68, 49), (68, 51), (14, 56)]) - board
    paint(img, board_side | {(x, y - 1) for x, y in board_side}, (CACAO2, CACAO1, CACAO1), dark=0, light=0)
    for x, y in sorted(board - edge(board)):
        if (x * 3 + y * 11) % 17 == 0:
            img.put(x, y, CACAO2)
    paint(img, m_ellipse(60, 44.5, 1.6, 1.2), (CACAO1,) * 3, outline=CACAO1)

    def at(u, v):
        # the bar's top face: u along the bar, v across it
        return (13 + 40 * u + 6 * v, 27 - 3 * u + 12 * v)

    top = m_poly([at(0, 0), at(1, 0), at(1, 1), at(0, 1)])
    front = m_poly([at(0, 1), at(1, 1), (at(1, 1)[0], at(1, 1)[1] + 5), (at(0, 1)[0], at(0, 1)[1] + 5)])
    side = m_poly([at(0, 0), at(0, 1), (at(0, 1)[0], at(0, 1)[1] + 5), (at(0, 0)[0], at(0, 0)[1] + 5)])
    for x in range(10, 66):  # its shadow on the board
        for y in range(44, 52):
            if (x, y - 2) in front and (x, y) in board and (x, y) not in front:
                img.put(x, y, CACAO2)
    paint(img, side, (CHOC0,) * 3, dark=0, light=0)
    paint(img, front, (CHOC1, CHOC1, CHOC0), dark=1, light=0)
    paint(img, top, M_CHOC, dark=0, light=0)
    for i in range(4):
        for j in range(2):
            sq = m_poly([at(i / 4.0 + 0.04, j / 2.0 + 0.1), at((i + 1) / 4.0 - 0.04, j / 2.0 + 0.1),
                         at((i + 1) / 4.0 - 0.04, (j + 1) / 2.0 - 0.1), at(i / 4.0 + 0.04, (j + 1) / 2.0 - 0.1)])
            sq &= top - edge(top)
            for x, y in sq:
                lit = (x - 1, y) not in sq or (x, y - 1) not in sq
                shade = (x + 1, y) not in sq or (x, y + 1) not in sq
                img.put(x, y, CACAO1 if lit else (CHOC0 if shade else CHOC1))
    # wrapper: red paper with a cream label round the right end
    wrap_top = m_poly([at(0.62, -0.08), at(1.04, -0.08), at(1.04, 1.0), at(0.62, 1.0)])
    wrap_front = m_poly([at(0.62, 1.0), at(1.04, 1.0), (at(1.04, 1.0)[0], at(1.04, 1.0)[1] + 6), (at(0.62, 1.0)[0], at(0.62, 1.0)[1] + 6)])
    paint(img, wrap_top, (PINK, PINK, RED), dark=0, light=1)
    paint(img, wrap_front, M_RED, dark=1, light=0)
    for x, y in sorted(wrap_top - edge(wrap_top)):
        if (x + y) % 5 == 0:
            img.put(x, y, PINK2)
    lx, ly = at(0.68, 1.0)
    label = m_rect(int(lx) + 2, int(ly) + 1, int(lx) + 13, int(ly) + 4)
    label &= wrap_front - edge(wrap_front)
    img.fill(label, CREAM)
    hx, hy = at(0.83, 0.5)
    small_heart(img, int(hx) - 4, int(hy) - 4, mid=CREAM, hi=CREAM, dark=PINK2, outline=FIRE0)
    return _finish_result(img)


def choco_b():
    """A glossy heart-shaped chocolate on a paper doily, with pink piping."""
    img = Img(RESULT_W, RESULT_H)
    cx = 37
    doily = m_ellipse(cx, GROUND - 5, 27, 5.5)
    scallop = set(doily)
    for k in range(22):
        a = 2 * math.pi * k / 22
        scallop |= m_ellipse(cx + 26.5 * math.cos(a), GROUND - 5 + 5.2 * math.sin(a), 2.2, 1.5)
    paint(img, scallop, M_CREAM, dark=0, light=0, outline=CACAO3)
    for k in range(22):
        a = 2 * math.pi * (k + 0.5) / 22
        img.put(int(cx + 23 * math.cos(a)), int(GROUND - 5 + 4 * math.sin(a)), PAPER)
    heart = heart_shape(cx, 8, 42, 42)
    paint(img, heart, M_CHOC, dark=2, light=2, dither=True)
    inner = heart_shape(cx, 12, 34, 34) & (heart - edge(heart))
    for x, y in edge(inner):
        if (x + y) % 2 == 0:
            img.put(x, y, PINK2)
    for x, y in ((23, 13), (22, 14), (22, 15), (21, 16), (24, 12), (25, 12), (27, 12), (28, 12)):
        img.put(x, y, CACAO3)
    img.put(23, 14, CREAM)
    small = heart_shape(cx, 24, 12, 12)
    paint(img, small, (PINK2, PINK, PINK), outline=RED, dark=0, light=1)
    _sparkle(img, 63, 10, big=True)
    _sparkle(img, 9, 24)
    _sparkle(img, 58, 30)
    return _finish_result(img)


def choco_a():
    """The heart in a red gift box, pink ribbon and bow, and a small card."""
    img = Img(RESULT_W, RESULT_H)
    # lid leaning behind the box
    lid = m_poly([(44, 3), (69, 9), (65, 27), (40, 21)])
    paint(img, lid, M_RED, dark=1, light=1)
    img.fill(m_capsule(55, 6, 53, 24, 1.6) & (lid - edge(lid)), PINK2)
    # the open box: its dark inside, the heart, then the front
    back = m_poly([(7, 24), (61, 24), (58, 32), (10, 32)])
    paint(img, back, (CHOC1,) * 3, dark=0, light=0)
    img.fill(m_rect(9, 27, 59, 32) - edge(back), PINK)
    heart = heart_shape(34, 13, 30, 27)
    paint(img, heart, M_CHOC, dark=2, light=2, dither=True)
    for x, y in ((23, 17), (22, 18), (22, 19), (24, 16), (25, 16)):
        img.put(x, y, CACAO3)
    img.put(23, 18, CREAM)
    small = heart_shape(34, 22, 8, 8)
    paint(img, small, (PINK2, PINK2, PINK), outline=RED, dark=0, light=0)
    front = m_poly([(5, 32), (63, 32), (61, GROUND), (7, GROUND)])
    paint(img, front, M_RED, dark=2, light=1)
    paint(img, m_rect(5, 31, 63, 33), (PINK, PINK, RED), dark=0, light=0)
    # ribbon down the front and the bow
    paint(img, m_rect(31, 32, 37, GROUND), M_PINK, dark=1, light=1)
    bow_l = m_poly([(34, 36), (21, 28), (19, 36), (22, 43)])
    bow_r = m_poly([(34, 36), (47, 28), (49, 36), (46, 43)])
    tail_l = m_poly([(33, 37), (25, 50), (28, 52), (34, 40)])
    tail_r = m_poly([(35, 37), (43, 50), (40, 52), (34, 40)])
    for part in (tail_l, tail_r, bow_l, bow_r):
        paint(img, part, M_PINK, dark=1, light=1)
    paint(img, m_ellipse(34.5, 36.5, 3.4, 3.2), (PINK2, PINK, PINK), dark=0, light=1)
    img.fill(m_line(23, 32, 29, 35), PINK)
    img.fill(m_line(45, 32, 39, 35), PINK)
    # the small card leaning on the box, a heart drawn on it
    card_shape = m_poly([(51, 37), (69, 34), (72, 53), (54, 56)])
    paint(img, card_shape, M_CREAM, dark=1, light=0)
    small_heart(img, 57, 40, outline=FIRE0)
    for x in range(57, 67, 2):
        img.put(x, 51 - (x - 57) // 6, CACAO3)
    _sparkle(img, 6, 12, big=True)
    _sparkle(img, 70, 24)
    _sparkle(img, 15, 4)
    _sparkle(img, 38, 5, c=PINK2)
    return _finish_result(img)


# ---------------------------------------------------------------------------
# Backgrounds: composed at 160 x 120 and enlarged four times. A low-res pixel
# (x, y) covers screen pixels 4x..4x+3, 4y..4y+3.


def bands(img, x0, x1, y0, y1, colours, soft=1):
    """Horizontal bands of the given colours from y0 to y1, joined by a checker row."""
    n = len(colours)
    for y in range(y0, y1 + 1):
        t = (y - y0) * n / float(y1 - y0 + 1)
        i = int(t)
        frac = t - i
        for x in range(x0, x1 + 1):
            c = colours[i]
            if i + 1 < n and frac > 1 - soft * 0.5 / ((y1 - y0 + 1) / n) * 2 and (x + y) % 2 == 0:
                c = colours[i + 1]
            img.put(x, y, c)


BAYER4 = ((0, 8, 2, 10), (12, 4, 14, 6), (3, 11, 1, 9), (15, 7, 13, 5))


def ramp(img, x0, x1, y0, y1, c_from, c_to, only=None, most=1.0):
    """An ordered-dither blend from c_from (top) to c_to (bottom); with `only`,
    just the pixels that currently have that colour are touched."""
    for y in range(y0, y1 + 1):
        t = most * (y - y0 + 0.5) / float(y1 - y0 + 1)
        for x in range(x0, x1 + 1):
            if only is not None and img.get(x, y) != only:
                continue
            img.put(x, y, c_to if BAYER4[y % 4][x % 4] < t * 16 else c_from)


def leaf(img, x, y, angle, length, width, mat=M_LEAF, vein=True):
    """A long pointed cacao leaf from its stalk at (x, y)."""
    ca, sa = math.cos(math.radians(angle)), math.sin(math.radians(angle))
    pts = []
    for i in range(9):
        t = i / 8.0
        w = width * math.sin(math.pi * t) ** 0.8
        pts.append((x + ca * length * t - sa * w, y + sa * length * t + ca * w))
    for i in range(8, -1, -1):
        t = i / 8.0
        w = width * math.sin(math.pi * t) ** 0.8
        pts.append((x + ca * length * t + sa * w, y + sa * length * t - ca * w))
    shape = m_poly(pts)
    paint(img, shape, mat, outline=LEAF0 if mat[2] != LEAF0 else OUT, dark=1, light=1)
    if vein and length > 5:
        img.fill(m_line(x + ca, y + sa, x + ca * length * 0.8, y + sa * length * 0.8) & (shape - edge(shape)), mat[2])
    return shape


def hanging_pod(img, x, y, mat, length=10, width=6):
    """A small pod hanging from a trunk: stalk at (x, y), pod below."""
    img.put(x, y, CACAO1)
    pod = set()
    for yy in range(y + 1, y + 1 + length):
        t = (yy - y - 0.5) / float(length)
        half = width / 2.0 * math.sin(math.pi * min(1.0, t * 1.02)) ** 0.9 + 0.3
        for xx in range(x - 3, x + 4):
            if abs(xx + 0.5 - (x + 0.5)) <= half:
                pod.add((xx, yy))
    paint(img, pod, mat, dark=1, light=1)
    for yy in range(y + 3, y + length - 2):
        if (x + 1, yy) in pod and (x + 1, yy) not in edge(pod):
            img.put(x + 1, yy, mat[1])
    img.put(x - 1, y + 3, CREAM)
    return pod


def cacao_tree(img, rng, x, y_top, y_foot, width, pods, lean=0):
    """A cacao trunk with its root flare and a few pods growing on the bark."""
    trunk = set()
    for yy in range(y_top, y_foot + 1):
        t = (yy - y_top) / float(max(1, y_foot - y_top))
        flare = 3 * max(0.0, t - 0.85) / 0.15
        cx = x + lean * (1 - t)
        trunk |= {(xx, yy) for xx in range(int(cx - width / 2.0 - flare), int(cx + width / 2.0 + flare) + 1)}
    paint(img, trunk, M_DARKWOOD, dark=2, light=1)
    for yy in range(y_top + 2, y_foot, 3):
        xx = x + rng.int(-width // 2 + 2, width // 2 - 2) + int(lean * (1 - (yy - y_top) / float(y_foot - y_top)))
        if (xx, yy) in trunk and (xx, yy + 1) in trunk:
            img.put(xx, yy, OUT)
            img.put(xx, yy + 1, CACAO1)
    for px, py, mat in pods:
        hanging_pod(img, px, py, mat)
    return trunk


def canopy(img, rng, cx, cy, rx, ry, n):
    """A crown of drooping leaves around (cx, cy), lit from above."""
    base = m_ellipse(cx, cy, rx, ry)
    paint(img, base, (LEAF1, LEAF0, LEAF0), outline=OUT, dark=3, light=0)
    spots = []
    for _ in range(n):
        a = rng.uniform(0, 2 * math.pi)
        d = rng.uniform(0.15, 1.0) ** 0.6
        spots.append((cx + math.cos(a) * rx * d * 0.95, cy + math.sin(a) * ry * d * 0.9))
    spots.sort(key=lambda p: p[1])  # upper leaves first, lower ones hang over them
    for lx, ly in spots:
        below = ly > cy
        ang = rng.uniform(60, 120) if below else (rng.uniform(100, 170) if lx < cx else rng.uniform(10, 80))
        upper = ly < cy - ry * 0.2
        mat = M_LEAF if upper or rng.next() % 3 == 0 else (LEAF1, LEAF1, LEAF0)
        leaf(img, lx, ly, ang, rng.uniform(6, 10), rng.uniform(1.7, 2.5), mat)


POD_YELLOW = M_POD
POD_RED = (FIRE2, FIRE1, FIRE0)
POD_GREEN = (LEAF2, LEAF1, LEAF0)


def back_get():
    img = Img(160, 120)
    rng = Rng(11)
    img.rect(0, 0, 159, 47, SKY)
    ramp(img, 0, 159, 14, 30, SKY, SKY2)
    img.rect(0, 31, 159, 47, SKY2)
    # clouds
    for cx, cy, w in ((64, 12, 14), (100, 20, 10), (30, 30, 9)):
        cloud = m_ellipse(cx, cy, w, 3.2) | m_ellipse(cx - w * 0.35, cy - 2.5, w * 0.45, 3) | m_ellipse(cx + w * 0.3, cy - 2, w * 0.4, 2.6)
        paint(img, cloud, (CREAM, CREAM, SKY2), outline=SKY2, dark=1, light=0, ldir=(0, -1))
    # far hills
    for x in range(160):
        h1 = 40 + 4 * math.sin(x / 17.0) + 2 * math.sin(x / 7.0 + 1)
        h2 = 47 + 3 * math.sin(x / 11.0 + 2.0)
        for y in range(int(h1), 60):
            img.put(x, y, LEAF2 if y < h2 else LEAF1)
        img.put(x, int(h1), LEAF1 if x % 3 else LEAF2)
    # distant row of trees
    for k in range(14):
        tx = k * 12 + rng.int(-3, 3)
        crown = m_ellipse(tx, 50 + rng.int(-1, 1), rng.uniform(5, 8), rng.uniform(3.5, 5))
        paint(img, crown, (LEAF1, LEAF1, LEAF0), outline=LEAF0, dark=1, light=1)
    # meadow
    bands(img, 0, 159, 54, 119, [LEAF1, LEAF1, LEAF1, LEAF1])
    grass = m_rect(0, 54, 159, 119)
    for x, y in sorted(grass):
        v = rng.next() % 1000
        if v < 40:
            img.put(x, y, LEAF2)
        elif v < 70:
            img.put(x, y, LEAF0)
    # path: winding dirt track from the bottom to the hills
    path = set()
    for y in range(55, 120):
        t = (y - 55) / 65.0
        cx = 82 - 14 * math.sin(t * 2.2) + 6 * t
        hw = 3 + 30 * t ** 1.3
        path |= {(x, y) for x in range(int(cx - hw), int(cx + hw) + 1)}
    paint(img, path, (CACAO3, CACAO3, CACAO2), outline=LEAF0, dark=0, light=0)
    for x, y in sorted(path - edge(path)):
        v = rng.next() % 1000
        if v < 30:
            img.put(x, y, CACAO2)
        elif v < 40:
            img.put(x, y, PAPER)
    # shadows under the trees
    for cx, cy, rx, ry in ((14, 106, 22, 5), (140, 100, 20, 4), (104, 74, 9, 2), (40, 70, 8, 2)):
        sh = m_ellipse(cx, cy, rx, ry)
        checker(img, {p for p in sh if img.get(*p) in (LEAF1, LEAF2)}, LEAF0, LEAF1)
    # middle-distance cacao trees
    cacao_tree(img, rng, 104, 48, 73, 4, [(106, 58, POD_YELLOW), (101, 62, POD_RED)])
    canopy(img, rng, 104, 44, 13, 7, 34)
    cacao_tree(img, rng, 40, 46, 69, 4, [(42, 56, POD_GREEN)])
    canopy(img, rng, 40, 42, 12, 6, 30)
    # the big tree on the right: the canopy stays below the score texts
    cacao_tree(img, rng, 140, 40, 100, 9, [(135, 60, POD_YELLOW), (145, 68, POD_RED), (136, 80, POD_YELLOW),
                                           (146, 86, POD_GREEN)], lean=-2)
    canopy(img, rng, 146, 40, 18, 9, 55)
    # the big tree on the left, with its crown in the corner
    cacao_tree(img, rng, 14, 12, 106, 11, [(20, 50, POD_YELLOW), (7, 58, POD_RED), (21, 70, POD_YELLOW),
                                          (8, 82, POD_YELLOW), (19, 90, POD_RED)], lean=3)
    canopy(img, rng, 18, 8, 30, 14, 110)
    for lx, ly, a in ((38, 18, 70), (44, 14, 50), (30, 22, 95), (4, 20, 110), (50, 8, 20)):
        leaf(img, lx, ly, a, 10, 2.2)
    # grass tufts and little flowers in the foreground
    for _ in range(40):
        x, y = rng.int(0, 159), rng.int(62, 118)
        if img.get(x, y) in (LEAF1, LEAF2, LEAF0) and img.get(x, y - 2) in (LEAF1, LEAF2, LEAF0):
            img.put(x, y - 1, LEAF2)
            img.put(x - 1, y - 2, LEAF2)
            img.put(x + 1, y - 2, LEAF2)
    for _ in range(14):
        x, y = rng.int(0, 159), rng.int(70, 118)
        if img.get(x, y) in (LEAF1, LEAF2, LEAF0) and not (50 <= x <= 92):
            img.put(x, y, PINK2)
            img.put(x, y + 1, LEAF0)
    ground_shadow(img, 70, 91, 10, 2)  # where the father walks (drawn at (280, 300))
    # a basket of harvested pods by the right tree
    basket = m_poly([(112, 98), (132, 98), (129, 112), (115, 112)])
    for px, py, mat in ((116, 96, POD_YELLOW), (121, 94, POD_RED), (126, 96, POD_YELLOW), (119, 98, POD_GREEN)):
        draw_pod(img, px - 4, py - 3, 9, 6, mat, ribs=False)
    paint(img, basket, M_WOOD, dark=1, light=1)
    for x, y in basket - edge(basket):
        if (y % 3 == 0) or (x + y) % 4 == 0:
            img.put(x, y, CACAO2)
    paint(img, m_rect(111, 97, 133, 99), M_WOOD, dark=0, light=0)
    return img


def ground_shadow(img, cx, cy, rx, ry):
    """A soft shadow where a sprite stands: each ground colour one shade darker."""
    darker = {CACAO3: CACAO2, CACAO2: CACAO1, PAPER: CACAO3, LEAF1: LEAF0, LEAF2: LEAF1, PINK2: PINK, CREAM: PAPER}
    for x, y in m_ellipse(cx, cy, rx, ry):
        c = img.get(x, y)
        if c in darker and ((x + y) % 2 == 0 or abs(x + 0.5 - cx) < rx * 0.7):
            img.put(x, y, darker[c])


def plaster(img, x0, y0, x1, y1, rng, base=PAPER, fleck=CREAM, shade=CACAO3):
    img.rect(x0, y0, x1, y1, base)
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            v = rng.next() % 1000
            if v < 25:
                img.put(x, y, fleck)
            elif v < 33:
                img.put(x, y, shade)


def beam(img, x0, y0, x1, y1, mat=M_WOOD, grain=True):
    shape = m_rect(x0, y0, x1, y1)
    paint(img, shape, mat, dark=1, light=1)
    if grain:
        horizontal = (x1 - x0) > (y1 - y0)
        for x, y in sorted(shape - edge(shape)):
            if horizontal and (x * 3 + y * 7) % 11 == 0:
                img.put(x, y, mat[2])
            if not horizontal and (y * 3 + x * 7) % 11 == 0:
                img.put(x, y, mat[2])


def stone_wall(img, x0, y0, x1, y1, rng, mat=M_STONE, brick_w=8, brick_h=4, mortar=STONE0):
    img.rect(x0, y0, x1, y1, mortar)
    for row, y in enumerate(range(y0, y1 + 1, brick_h)):
        off = (row % 2) * (brick_w // 2)
        for x in range(x0 - off, x1 + 1, brick_w):
            b = {(xx, yy) for xx in range(max(x0, x), min(x1, x + brick_w - 2) + 1)
                 for yy in range(y, min(y1, y + brick_h - 2) + 1)}
            if not b:
                continue
            for xx, yy in b:
                c = mat[1]
                if yy == y:
                    c = mat[0]
                elif yy == y + brick_h - 2:
                    c = mat[2]
                img.put(xx, yy, c)
            if rng.next() % 3 == 0:
                xx, yy = sorted(b)[len(b) // 2]
                img.put(xx, yy, mat[2])


def window(img, x0, y0, x1, y1, sky_colours, lattice=True):
    frame = m_rect(x0, y0, x1, y1)
    paint(img, frame, M_DARKWOOD, dark=0, light=0)
    bands(img, x0 + 2, x1 - 2, y0 + 2, y1 - 2, sky_colours)
    if lattice:
        mx, my = (x0 + x1) // 2, (y0 + y1) // 2
        for x in range(x0 + 2, x1 - 1):
            img.put(x, my, CACAO1)
        for y in range(y0 + 2, y1 - 1):
            img.put(mx, y, CACAO1)
    paint(img, m_rect(x0 - 2, y1, x1 + 2, y1 + 2), M_WOOD, dark=1, light=1)


def log_end(img, cx, cy, r=3):
    end = m_ellipse(cx, cy, r, r)
    paint(img, end, (PAPER, CACAO3, CACAO2), dark=1, light=0)
    img.put(int(cx), int(cy), CACAO2)
    if r > 2:
        for a in range(0, 360, 90):
            img.put(int(cx + math.cos(math.radians(a)) * (r - 1.5)), int(cy + math.sin(math.radians(a)) * (r - 1.5)), CACAO3)


def woodpile(img, x0, y_base, cols, rows):
    """Split logs stacked end-on, each row one log narrower."""
    for r in range(rows):
        for c in range(cols - r):
            log_end(img, x0 + c * 6 + r * 3 + 3, y_base - r * 5 - 3, 3.2)


def back_fire():
    """The roasting shed at dusk: plaster walls, a brick back, a long stone hearth."""
    img = Img(160, 120)
    rng = Rng(23)
    plaster(img, 0, 0, 159, 64, rng)
    # warm light of the hearth climbing the wall
    ramp(img, 40, 159, 44, 64, PAPER, FIRE3, only=PAPER, most=0.45)
    beam(img, 0, 0, 159, 5)
    window(img, 8, 12, 34, 36, [PINK2, FIRE3, FIRE2, FIRE2])
    for x in range(10, 33):
        h = 31 + int(2 * math.sin(x * 0.7)) - (2 if 14 <= x <= 18 else 0)
        for y in range(h, 35):
            img.put(x, y, LEAF0)
    paint(img, m_ellipse(27, 17, 2.2, 2.2), (FIRE3, CREAM, CREAM), outline=FIRE2, dark=0, light=0)
    # a shelf with round jars, and pods hung up to dry (left of the score texts)
    paint(img, m_rect(52, 24, 88, 26), M_WOOD, dark=1, light=1)
    for lx in (55, 84):
        img.fill(m_line(lx, 27, lx + 2, 29), CACAO1)
    for x, w, h, body, lid in ((55, 7, 8, M_PAPER, M_RED), (64, 8, 10, (CACAO3, CACAO2, CACAO1), M_DARKWOOD),
                               (74, 6, 7, M_STONE, M_STONE), (81, 6, 9, M_CREAM, M_RED)):
        jar(img, x, 23, w, h, body, lid)
    img.fill(m_line(92, 7, 108, 7), CACAO1)
    for i, x in enumerate(range(94, 108, 6)):
        img.fill(m_line(x, 8, x, 9 + (i % 2) * 2), CACAO1)
        hanging_pod(img, x, 10 + (i % 2) * 2, (FIRE2, CACAO3, CACAO2) if i % 2 else (CACAO3, CACAO2, CACAO1), length=9, width=5)
    for px in (44, 150):
        beam(img, px, 6, px + 4, 64)
    # brick wall behind the hearth, darkened with soot near the top of the fire
    stone_wall(img, 0, 62, 159, 78, rng, mat=(FIRE2, CACAO3, CACAO2), brick_w=9, brick_h=5, mortar=CACAO1)
    img.fill(m_line(0, 62, 159, 62), OUT)
    # earthen floor, one plane from the wall to the front
    img.rect(0, 79, 159, 119, CACAO2)
    ramp(img, 0, 159, 79, 86, CACAO1, CACAO2)
    for x, y in sorted(m_rect(0, 80, 159, 119)):
        v = rng.next() % 1000
        if v < 30:
            img.put(x, y, CACAO3)
        elif v < 45:
            img.put(x, y, CACAO1)
    # the long hearth: ash-grey top, stone front
    top = m_rect(44, 76, 159, 85)
    paint(img, top, (STONE2, STONE1, STONE1), dark=0, light=1)
    for x, y in sorted(top - edge(top)):
        v = rng.next() % 1000
        if v < 80:
            img.put(x, y, STONE0)
        elif v < 100:
            img.put(x, y, CACAO1)
        elif v < 106:
            img.put(x, y, FIRE2)
    stone_wall(img, 44, 86, 159, 98, rng, mat=M_STONE, brick_w=10, brick_h=4, mortar=STONE0)
    img.fill(m_line(44, 86, 159, 86), OUT)
    img.fill(m_line(44, 76, 44, 98), OUT)
    img.fill(m_line(44, 99, 159, 99), CACAO1)
    ground_shadow(img, 25, 103, 11, 2)  # where the father stands fanning (drawn at (100, 350))
    # a woodpile and a water bucket at the front right
    woodpile(img, 126, 116, 5, 3)
    bucket = m_poly([(100, 104), (113, 104), (111, 116), (102, 116)])
    paint(img, bucket, M_WOOD, dark=1, light=1)
    for y in (107, 113):
        img.fill(m_line(101, y, 112, y) & (bucket - edge(bucket)), STONE0)
    paint(img, m_ellipse(106.5, 104.5, 6.5, 1.8), (SKY2, SKY, SKY), dark=0, light=0)
    return img


MORTAR_CX, MORTAR_RIM_Y, MORTAR_RX, MORTAR_RY = 80.0, 89.5, 19.0, 7.5


def mortar_body():
    """The outside of the wooden mortar, in background pixels (rim and body)."""
    cx, cy = MORTAR_CX, MORTAR_RIM_Y
    rim = m_ellipse(cx, cy, MORTAR_RX, MORTAR_RY)
    body = m_poly([(cx - 19, cy), (cx + 19, cy), (cx + 15.5, cy + 11), (cx + 16.5, cy + 18), (cx + 17.5, cy + 22),
                   (cx - 17.5, cy + 22), (cx - 16.5, cy + 18), (cx - 15.5, cy + 11)])
    base = m_ellipse(cx, cy + 22, 17.5, 3.5)
    return rim, body | base


def back_crush():
    """The farmhouse earth floor with the big wooden mortar in the middle."""
    img = Img(160, 120)
    rng = Rng(31)
    plaster(img, 0, 0, 159, 62, rng, base=CREAM, fleck=PAPER, shade=PAPER)
    beam(img, 0, 0, 159, 6)
    beam(img, 0, 56, 159, 60)
    for px in (12, 143):
        beam(img, px, 7, px + 5, 74)
    # a calendar with the fourteenth ringed in red, on the left
    cal = m_rect(24, 14, 42, 38)
    paint(img, cal, M_CREAM, dark=1, light=0)
    img.rect(25, 15, 41, 19, RED)
    img.put(33, 12, OUT)
    img.put(33, 13, OUT)
    draw_text(img, 26, 16, "2", CREAM)
    for row in range(4):
        for col in range(5):
            x, y = 26 + col * 3, 22 + row * 4
            img.put(x, y, CACAO3)
            img.put(x + 1, y, CACAO3)
    heart = heart_shape(33.5, 25, 6, 6)
    img.fill(edge(heart), RED)
    # low wooden wall boards
    for x in range(0, 160, 6):
        beam(img, x, 61, x + 5, 74, mat=(CACAO3, CACAO2, CACAO1), grain=False)
    for px in (12, 143):
        beam(img, px, 7, px + 5, 74)
    # earth floor, a darker ring of wear round the mortar
    bands(img, 0, 159, 75, 119, [CACAO3, CACAO3, CACAO2])
    img.fill(m_line(0, 75, 159, 75), CACAO1)
    for x, y in sorted(m_rect(0, 76, 159, 119)):
        if rng.next() % 1000 < 35:
            img.put(x, y, CACAO2 if y < 100 else CACAO1)
    checker(img, m_ellipse(MORTAR_CX + 3, MORTAR_RIM_Y + 23, 27, 5), CACAO2, CACAO1)
    # sacks of pods on the left, a bench with bowls on the right
    for sx, sy, w, h in ((16, 96, 13, 16), (34, 100, 11, 13)):
        sack = m_ellipse(sx, sy, w / 2.0 + 1, h / 2.0) | m_rect(int(sx - w / 2 + 1), int(sy - h / 2 - 2), int(sx + w / 2 - 1), int(sy - h / 4))
        paint(img, sack, M_PAPER, dark=2, light=1)
        for x, y in sorted(sack - edge(sack)):
            if (x + 2 * y) % 5 == 0:
                img.put(x, y, CACAO3)
        img.fill(m_line(int(sx - w / 2 + 2), int(sy - h / 4) - 1, int(sx + w / 2 - 2), int(sy - h / 4) - 1), CACAO2)
    for px, py, mat in ((10, 84, POD_YELLOW), (17, 85, POD_RED), (30, 92, POD_YELLOW)):
        draw_pod(img, px - 4, py - 3, 10, 6, mat, ribs=False)
    bench = m_rect(118, 86, 154, 89)
    for lx in (121, 150):
        paint(img, m_rect(lx, 89, lx + 2, 104), M_DARKWOOD, dark=0, light=0)
    paint(img, bench, M_WOOD, dark=1, light=1)
    for bx, mat in ((126, M_CREAM), (141, (SKY2, SKY, STONE1))):
        bowl = {(x, y) for x, y in m_ellipse(bx, 84, 6, 4) if y >= 83} | m_ellipse(bx, 83, 6, 1.6)
        paint(img, bowl, mat, dark=1, light=0)
        img.fill(m_ellipse(bx, 83, 4.5, 1), CHOC1)
    # the mortar: rim, dark bowl with crushed nibs, body with iron bands
    rim, body = mortar_body()
    paint(img, body, M_WOOD, dark=3, light=2, dither=True)
    for x, y in sorted(body - edge(body)):
        if (x * 5 + (y // 3)) % 9 == 0 and y > MORTAR_RIM_Y + 2:
            img.put(x, y, CACAO2)
    for yy in (MORTAR_RIM_Y + 7, MORTAR_RIM_Y + 17):
        band = {(x, y) for x, y in body if int(yy) <= y <= int(yy) + 1} - edge(body)
        img.fill(band, STONE1)
        img.fill({(x, y) for x, y in band if y == int(yy) + 1}, STONE0)
    paint(img, rim, (CACAO3, CACAO3, CACAO2), dark=0, light=0)
    hole = m_ellipse(MORTAR_CX, MORTAR_RIM_Y + 0.5, MORTAR_RX - 3.5, MORTAR_RY - 2.2)
    paint(img, hole, (CHOC1, CHOC1, CHOC0), outline=CACAO1, dark=0, light=0)
    for x, y in sorted(hole - edge(hole)):
        if y >= MORTAR_RIM_Y - 1 and rng.next() % 1000 < 260:
            img.put(x, y, CACAO1 if rng.next() % 2 else CACAO2)
    return img


def mortar_cut():
    """Player-cell pixels (stage crush, cell drawn at scale 3 centred on
    (320, 300)) that lie behind the mortar and must be left transparent."""
    rim, body = mortar_body()
    solid = rim | body
    top = {}
    for x, y in solid:
        top[x] = min(top.get(x, 999), y)
    cut = set()
    for cy in range(48):
        for cx in range(48):
            # the cell pixel's four-pixel footprint on screen, in background pixels
            sx0, sy0 = 320 + (cx - 24) * 3, 300 + (cy - 24) * 3
            hidden = False
            for sx in (sx0, sx0 + 2):
                bx, by = sx // 4, (sy0 + 2) // 4
                if bx in top and by >= top[bx]:
                    hidden = True
            if hidden:
                cut.add((cx, cy))
    return cut


def jar(img, x, y_base, w, h, body, lid=M_RED, label=True):
    """A round-shouldered jar standing on y_base."""
    shape = m_rect(x, y_base - h + 2, x + w - 1, y_base) | m_ellipse(x + w / 2.0, y_base - h + 2.5, w / 2.0, 2)
    paint(img, shape, body, dark=1, light=1)
    paint(img, m_rect(x + 1, y_base - h, x + w - 2, y_base - h + 1), lid, dark=0, light=0)
    if label and w >= 5:
        img.fill(m_rect(x + 1, y_base - h // 2, x + w - 2, y_base - h // 2 + 1), CREAM)


def back_mix():
    """The kitchen: tiled wall, a window with curtains, the work table in front."""
    img = Img(160, 120)
    rng = Rng(47)
    # tiles: cream squares with paper grout
    img.rect(0, 0, 159, 50, PAPER)
    for ty in range(0, 51, 6):
        for tx in range(-3 * ((ty // 6) % 2), 160, 6):
            tile = m_rect(tx, ty, tx + 4, ty + 4)
            for x, y in tile:
                img.put(x, y, CREAM)
            img.put(tx + 4, ty + 4, PAPER)
    # window with pink curtains
    window(img, 8, 6, 38, 32, [SKY, SKY2, SKY2])
    for x in range(10, 37):
        if img.get(x, 28) != CACAO1:
            img.put(x, 29, LEAF1)
            img.put(x, 30, LEAF1 if x % 3 else LEAF2)
    for cx, side in ((8, 1), (38, -1)):
        curtain = m_poly([(cx - 3 * side, 4), (cx + 8 * side, 4), (cx + 3 * side, 20), (cx + 4 * side, 34), (cx - 3 * side, 34)])
        paint(img, curtain, M_PINK, dark=1, light=1)
        for y in range(6, 33, 3):
            img.put(cx + side, y, PINK)
    paint(img, m_rect(4, 2, 42, 4), M_DARKWOOD, dark=0, light=0)
    # shelf on the right with jars (below the score texts)
    paint(img, m_rect(108, 38, 156, 40), M_WOOD, dark=1, light=1)
    for lx in (112, 150):
        img.fill(m_line(lx, 41, lx + 2, 43), CACAO1)
    jar(img, 110, 37, 7, 8, M_CREAM, M_RED)
    jar(img, 119, 37, 6, 6, (SKY2, SKY, STONE1), M_STONE)
    jar(img, 127, 37, 8, 9, M_PAPER, M_DARKWOOD)
    jar(img, 137, 37, 6, 7, M_CREAM, (PINK2, PINK, PINK))
    jar(img, 145, 37, 8, 8, (CACAO3, CACAO2, CACAO1), M_STONE)
    # hanging ladle and whisk left of the father
    img.fill(m_line(44, 8, 56, 8), CACAO1)
    for hx, kind in ((47, "ladle"), (53, "whisk")):
        img.fill(m_line(hx, 9, hx, 20), STONE1)
        if kind == "ladle":
            paint(img, m_ellipse(hx + 0.5, 22, 2.5, 2), M_STONE, dark=1, light=0)
        else:
            wh = m_ellipse(hx + 0.5, 23, 2, 4)
            img.fill(edge(wh), STONE1)
            img.put(hx, 22, STONE1)
            img.put(hx, 24, STONE1)
    # floor boards running away from the viewer
    img.rect(0, 51, 159, 119, CACAO3)
    ramp(img, 0, 159, 51, 60, CACAO2, CACAO3)
    for k in range(-16, 17):
        x_far, x_near = 80 + k * 7, 80 + k * 13
        img.fill({(x, y) for x, y in m_line(x_far, 51, x_near, 119) if 0 <= x < 160}, CACAO2)
    for y, k in ((55, 3), (62, 7), (71, 2), (79, 5)):
        for x in range(0, 160):
            if (x // 7 + k) % 5 == 0 and img.get(x, y) == CACAO3:
                img.put(x, y, CACAO2)
    img.rect(0, 47, 159, 50, CACAO2)
    img.fill(m_line(0, 47, 159, 47), CACAO1)
    img.fill(m_line(0, 51, 159, 51), CACAO1)
    # a round rag rug where the father stands stirring (drawn at (320..335, 170))
    rug = m_ellipse(83, 58, 17, 4)
    paint(img, rug, (PINK2, PINK2, PINK), outline=CACAO1, dark=1, light=0)
    img.fill(edge(m_ellipse(83, 58, 13, 2.6)), PINK)
    ground_shadow(img, 83, 58, 10, 1.6)
    # the work table in front, with the big mixing bowl of chocolate
    front = m_rect(-2, 97, 162, 121)
    paint(img, front, M_DARKWOOD, dark=0, light=1)
    for x in range(0, 160, 20):
        img.fill(m_line(x, 98, x, 119), OUT)
        img.put(x + 10, 108, CACAO3)
    # a gingham cloth over the table, hanging a little over its edge
    cloth = m_rect(-2, 82, 162, 98) | {(x, 99) for x in range(0, 160) if x % 6 not in (0, 5)}
    for x, y in cloth:
        a, b = (x // 3) % 2, (y // 2) % 2
        img.put(x, y, PINK if a and b else (PINK2 if a or b else CREAM))
    img.fill(m_line(0, 82, 159, 82), RED)
    img.fill({(x, y) for x, y in edge(cloth) if y >= 97}, RED)
    bowl = {(x, y) for x, y in m_ellipse(80, 86, 26, 18) if y >= 84} | m_ellipse(80, 84, 26, 6)
    paint(img, bowl, M_CREAM, dark=2, light=1, dither=True)
    for x, y in sorted(bowl - edge(bowl)):
        if y in (94, 95):
            img.put(x, y, RED if y == 94 else FIRE0)
    choc = m_ellipse(80, 84.5, 23, 4.5)
    paint(img, choc, (CHOC1, CHOC1, CHOC0), outline=CHOC0, dark=1, light=0, ldir=(1, 1))
    # glossy arcs left by the stirring
    for rx, ry, a0, a1, c in ((17, 3.0, 200, 330, CACAO1), (10, 1.8, 20, 160, CACAO1), (6, 1.2, 190, 300, CACAO2)):
        for d in range(a0, a1, 3):
            x = 80 + rx * math.cos(math.radians(d))
            y = 84.5 + ry * math.sin(math.radians(d))
            p = (int(math.floor(x)), int(math.floor(y)))
            if p in choc and p not in edge(choc):
                img.put(p[0], p[1], c)
    # ingredients on the table
    bottle = m_rect(16, 68, 23, 86) | m_rect(18, 63, 21, 68)
    paint(img, bottle, (CREAM, CREAM, SKY2), dark=1, light=1)
    img.fill(m_rect(17, 74, 22, 78), SKY)
    img.fill(m_rect(18, 62, 21, 63), SKY)
    sack = m_ellipse(36, 82, 7, 6) | m_rect(31, 74, 41, 80)
    paint(img, sack, M_PAPER, dark=2, light=1)
    img.fill(m_line(31, 77, 41, 77), CACAO2)
    img.fill(m_rect(33, 71, 39, 74), CREAM)
    for ex in (118, 124):
        egg = m_ellipse(ex, 86, 2.6, 3.2)
        paint(img, egg, (CREAM, CREAM, PAPER), dark=1, light=0)
    tray = m_rect(130, 84, 152, 89)
    paint(img, tray, M_STONE, dark=1, light=1)
    for hx in (135, 141, 147):
        h = heart_shape(hx + 0.5, 85, 4, 4)
        img.fill(h, STONE0)
    butter = m_rect(104, 80, 112, 86)
    paint(img, butter, (FIRE3, FIRE3, FIRE2), dark=1, light=1)
    paint(img, m_rect(103, 86, 113, 88), M_STONE, dark=0, light=0)
    return img


def back_model():
    """The workshop's marble tempering slab in its wooden frame: quiet and even,
    so the ring, the balls and the marks drawn over it stand out."""
    img = Img(160, 120)
    rng = Rng(59)
    img.rect(0, 0, 159, 119, MARBLE)
    # soft, broken grey veins wandering across the marble (darker than the
    # slab, so nothing on it can be taken for the white player mark)
    for k in range(8):
        x, y = rng.uniform(0, 160), rng.uniform(0, 120)
        a = rng.uniform(0, 2 * math.pi)
        for i in range(110):
            a += rng.uniform(-0.25, 0.25)
            x += math.cos(a) * 0.7
            y += math.sin(a) * 0.7
            if (i // 8) % 3 != 2:
                img.put(int(x), int(y), STONE1)
    # wooden frame round the slab, with a shadow line inside
    for x0, y0, x1, y1 in ((0, 4, 4, 115), (155, 4, 159, 115), (0, 0, 159, 4), (0, 115, 159, 119)):
        beam(img, x0, y0, x1, y1)
    img.fill(m_line(5, 5, 154, 5), STONE1)
    img.fill(m_line(5, 5, 5, 114), STONE1)
    # cocoa beans and a mould of hearts at the corners, away from the ring
    for px, py in ((12, 106), (19, 109), (10, 111), (16, 101), (24, 105), (8, 98)):
        bean = m_ellipse(px, py, 2.8, 1.9)
        paint(img, bean, M_DARKWOOD, dark=1, light=0)
        img.put(px, py, CACAO1)
        img.put(px - 1, py - 1, CACAO3)
    tray = m_rect(124, 100, 151, 112)
    paint(img, tray, (STONE2, STONE1, STONE0), dark=1, light=1)
    for j, hx in enumerate((130, 138, 146)):
        h = heart_shape(hx - 0.5, 102.5, 6, 7)
        if j == 2:
            paint(img, h, (STONE0,) * 3, outline=STONE0, dark=0, light=0)
        else:
            paint(img, h, M_CHOC, dark=0, light=1)
    return img


# ---------------------------------------------------------------------------
# Explanation cards: 160 x 120, drawn by the game at scale 4 centred on the
# screen. A wooden-framed cream card with a red title ribbon, a pictogram of
# the action on the left, what to do on the right, and how points are made.


def rich_text(img, x, y, s, colour, accent):
    """Draws text in which [bracketed] parts are set in the accent colour."""
    parts, cur, acc = [], "", False
    for ch in s:
        if ch in "[]":
            if cur:
                parts.append((cur, acc))
            cur, acc = "", ch == "["
        else:
            cur += ch
    if cur:
        parts.append((cur, acc))
    for part, acc in parts:
        draw_text(img, x, y, part, accent if acc else colour)
        x += text_width(part)
    return x


def rich_width(s):
    return text_width(s.replace("[", "").replace("]", ""))


def card_base(title):
    img = Img(160, 120)
    body = m_rect(4, 6, 155, 113) | m_rect(6, 4, 153, 115) | m_rect(5, 5, 154, 114)
    paint(img, body, M_WOOD, dark=2, light=2)
    inner = m_rect(9, 9, 150, 110) | m_rect(10, 8, 149, 111)
    paint(img, inner, (CREAM, CREAM, PAPER), outline=CACAO1, dark=1, light=0, ldir=(1, 1))
    # faint paper grain
    for x, y in sorted(inner - edge(inner)):
        if (x * 7 + y * 13) % 37 == 0:
            img.put(x, y, PAPER)
    # corner studs on the frame
    for cx, cy in ((7, 7), (152, 7), (7, 112), (152, 112)):
        paint(img, m_ellipse(cx + 0.5, cy + 0.5, 1.6, 1.6), M_GOLD, outline=CACAO1, dark=0, light=0)
    # title ribbon with folded tails
    tw = text_width(title, 2)
    half = min(62, max(40, tw // 2 + 8))
    x0, x1 = 80 - half, 79 + half
    for side in (-1, 1):
        ex = x0 if side < 0 else x1
        tail = m_poly([(ex - side * 4, 13), (ex + side * 9, 13), (ex + side * 5, 20.5), (ex + side * 9, 28), (ex - side * 4, 28)])
        paint(img, tail, (RED, RED, FIRE0), dark=1, light=0)
        fold = m_poly([(ex, 24), (ex + side * 0.1, 28), (ex - side * 4, 28)])
        img.fill(fold, FIRE0)
    band = m_rect(x0, 10, x1, 26)
    paint(img, band, M_RED, dark=1, light=1)
    draw_text(img, 80 - tw // 2, 11, title, CREAM, scale=2, shadow=FIRE0)
    return img


def card(title, lines, score, picto):
    img = card_base(title)
    # pictogram panel
    panel = m_rect(14, 32, 61, 86) | m_rect(13, 33, 62, 85)
    paint(img, panel, (CREAM, PAPER, PAPER), outline=CACAO3, dark=0, light=0)
    picto(img)
    y = 36 if len(lines) < 4 else 33
    step = 13 if len(lines) < 4 else 12
    for s in lines:
        rich_text(img, 68, y, s, CHOC1, RED)
        y += step
    # the score line on a pink strip with a heart
    strip = m_rect(14, 92, 145, 105) | m_rect(13, 93, 146, 104)
    paint(img, strip, (PINK2, PINK2, PINK), outline=PINK, dark=0, light=0)
    small_heart(img, 19, 95)
    w = rich_width(score)
    rich_text(img, 86 - w // 2, 95, score, CHOC1, RED)
    return img


def _mouse(img, cx, cy, lit=None, ghost=False):
    """A computer mouse seen from above, 13 x 19, its cable going up."""
    body = m_ellipse(cx, cy, 6.5, 9.5)
    if ghost:
        img.fill(edge(body), PAPER if ghost == 1 else CACAO3)
        return
    img.fill(m_line(cx, cy - 10, cx, cy - 13) | m_line(cx, cy - 13, cx + 3, cy - 16), STONE0)
    paint(img, body, (CREAM, STONE2, STONE1), dark=2, light=1)
    split = int(cy - 2)
    for x in range(int(cx - 6), int(cx + 7)):
        if (x, split) in body and (x, split) not in edge(body):
            img.put(x, split, STONE1)
    for y in range(int(cy - 9), split):
        if (int(cx) - 1, y) in body:
            img.put(int(cx) - 1, y, STONE1)
    if lit:
        left = {(x, y) for x, y in body - edge(body) if x < int(cx) - 1 and y < split}
        img.fill(left, lit)
    paint(img, m_rect(int(cx) - 1, int(cy - 7), int(cx), int(cy - 4)), (STONE0,) * 3, outline=STONE0)


def _arrow(img, x0, y, x1, colour=RED):
    """A fat horizontal arrow from x0 to x1 (pointing toward x1)."""
    d = 1 if x1 > x0 else -1
    shaft = m_rect(min(x0, x1 - 3 * d), y - 1, max(x0, x1 - 3 * d), y + 1)
    head = m_poly([(x1 - 4 * d + (0 if d > 0 else 1), y - 3.5 + 0.5), (x1 + d + (0 if d > 0 else 1), y + 0.5),
                   (x1 - 4 * d + (0 if d > 0 else 1), y + 4.5 - 0.5)])
    shape = shaft | head
    img.fill(grow(shape), OUT)
    img.fill(shape, colour)


def picto_get(img):
    _mouse(img, 25.5, 58, ghost=1)
    _mouse(img, 49.5, 58, ghost=1)
    _mouse(img, 37.5, 58)
    for x in (19, 21, 53, 55):
        img.fill(m_line(x, 52, x, 62), CACAO3)
    _arrow(img, 30, 76, 17)
    _arrow(img, 45, 76, 58)


def _keycap(img, x, y, w, h, glyph=None, pressed=False, glyph_scale=1):
    top = m_rect(x, y, x + w - 1, y + h - 1)
    depth = 2 if pressed else 4
    side = m_rect(x, y + h - 2, x + w - 1, y + h - 1 + depth)
    paint(img, side, (PAPER, CACAO3, CACAO2), dark=1, light=0)
    paint(img, top, (CREAM, CREAM, PAPER), dark=1, light=1)
    if glyph:
        tw, th, _ = text_bits(glyph)
        draw_text(img, x + (w - tw * glyph_scale) // 2, y + (h - 8 * glyph_scale) // 2 + 1, glyph, RED, scale=glyph_scale)


def _flame_icon(img, cx, by, s=1.0):
    outer = m_ellipse(cx, by - 3 * s, 3.5 * s, 3.5 * s) | m_poly([(cx - 3.4 * s, by - 3.5 * s), (cx + 0.5, by - 11 * s), (cx + 3.4 * s, by - 3.5 * s)])
    paint(img, outer, (FIRE1,) * 3, outline=FIRE0)
    inner = m_ellipse(cx, by - 2.5 * s, 2 * s, 2 * s) | m_poly([(cx - 1.8 * s, by - 3 * s), (cx + 0.5, by - 7 * s), (cx + 1.8 * s, by - 3 * s)])
    img.fill(inner & (outer - edge(outer)), FIRE2)
    img.fill(m_ellipse(cx, by - 2, 1.1 * s, 1.3 * s) & (outer - edge(outer)), FIRE3)


def picto_fire(img):
    # the digit the game shows, an arrow down to the same key, the fire growing
    draw_text_outlined(img, 17, 35, "7", RED, CREAM, scale=2)
    img.fill(m_line(27, 42, 31, 46), CACAO2)
    img.fill(m_line(31, 46, 29, 46) | m_line(31, 46, 31, 44), CACAO2)
    _keycap(img, 31, 45, 20, 18, "7", pressed=True, glyph_scale=2)
    for x0, y0, x1, y1 in ((29, 56, 26, 57), (29, 60, 26, 62), (53, 50, 56, 48), (53, 55, 57, 55)):
        img.fill(m_line(x0, y0, x1, y1), FIRE1)
    _flame_icon(img, 22, 84, 0.8)
    _flame_icon(img, 34, 84, 1.05)
    _flame_icon(img, 48.5, 84, 1.35)


def picto_crush(img):
    _mouse(img, 37.5, 62, lit=PINK)
    for (x0, y0, x1, y1) in ((26, 44, 23, 41), (31, 41, 30, 37), (21, 50, 17, 49), (38, 41, 39, 37)):
        img.fill(m_line(x0, y0, x1, y1), FIRE1)
    draw_text(img, 40, 36, "カチ", RED)
    # a cacao pod cracking beside it
    draw_pod(img, 16, 74, 14, 9, M_POD, ribs=False)
    _stars([(30, 75)])(img, 0, 0)
    draw_pod(img, 44, 76, 12, 8, POD_RED, ribs=False)


ARROW_UP = ("..#..",
            ".###.",
            "#.#.#",
            "..#..",
            "..#..")


def _arrow_key(img, cx, cy, direction):
    """A small keycap with a red arrow on it, centred on (cx, cy)."""
    x0, y0 = int(cx) - 6, int(cy) - 6
    _keycap(img, x0, y0, 12, 10)
    for j, row in enumerate(ARROW_UP):
        for i, ch in enumerate(row):
            if ch != "#":
                continue
            u, v = i - 2, j - 2
            if direction == "right":
                u, v = -v, u
            elif direction == "down":
                u, v = u, -v
            elif direction == "left":
                u, v = v, u
            img.put(x0 + 6 + u, y0 + 5 + v, RED)


def picto_mix(img):
    cx, cy, r = 37.5, 59.5, 16.5
    # dotted clockwise circle with arrowheads between the keys
    for k in range(72):
        a = 2 * math.pi * k / 72
        if k % 3 == 0:
            img.put(int(cx + r * math.cos(a)), int(cy + r * math.sin(a)), CACAO3)
    for a_deg in (-45, 45, 135, 225):
        a = math.radians(a_deg)
        x, y = cx + r * math.cos(a), cy + r * math.sin(a)
        tx, ty = -math.sin(a), math.cos(a)  # clockwise on screen
        tri = m_poly([(x + tx * 3, y + ty * 3), (x - tx * 2 + math.cos(a) * 3, y - ty * 2 + math.sin(a) * 3),
                      (x - tx * 2 - math.cos(a) * 3, y - ty * 2 - math.sin(a) * 3)])
        paint(img, tri, (RED,) * 3, outline=FIRE0)
    _arrow_key(img, cx, cy - r, "up")
    _arrow_key(img, cx + r, cy, "right")
    _arrow_key(img, cx, cy + r, "down")
    _arrow_key(img, cx - r, cy, "left")


RING_OUTER = ((320, 140), (120, 30), (30, 200), (320, 430), (600, 200), (520, 50))
RING_INNER = ((320, 170), (120, 80), (60, 200), (320, 400), (560, 200), (520, 80))


def picto_model(img):
    def to_card(p):
        return (15 + (p[0] - 30) * 45.0 / 570.0, 40 + (p[1] - 30) * 32.0 / 400.0)

    for ring in (RING_OUTER, RING_INNER):
        pts = [to_card(p) for p in ring]
        for i in range(len(pts)):
            a, b = pts[i], pts[(i + 1) % len(pts)]
            img.fill(m_line(a[0], a[1], b[0], b[1]), RED)
    ga, gb = to_card((320, 170)), to_card((320, 140))
    img.fill(m_line(ga[0], ga[1], gb[0], gb[1]), RED)
    # the way round: from the start, anticlockwise on screen, back to the goal
    path = [(300, 155), (120, 55), (45, 200), (320, 415), (580, 200), (520, 65), (340, 155)]
    pts = [to_card(p) for p in path]
    n = 0
    for i in range(len(pts) - 1):
        a, b = pts[i], pts[i + 1]
        for x, y in sorted(m_line(a[0], a[1], b[0], b[1])):
            n += 1
            if n % 3 == 0:
                img.put(x, y, CHOC1)
    for p, c in (((300, 150), FIRE3), ((340, 150), RED)):
        x, y = to_card(p)
        paint(img, m_ellipse(x + 0.5, y + 0.5, 2.9, 2.9), (c,) * 3, outline=OUT)
    for p, rr in (((200, 250), 2.2), ((460, 300), 1.8), ((470, 130), 1.6)):
        x, y = to_card(p)
        paint(img, m_ellipse(x + 0.5, y + 0.5, rr, rr), (INDIGO1,) * 3, outline=INDIGO0)


CARDS = {
    "ex_get.png": ("カカオあつめ", ["マウスを[左右]に", "はしからはしまで", "ぶんぶんふれ！"], "１回ふるごとに　[＋１てん]", picto_get),
    "ex_fire.png": ("カカオをいる", ["左に出た[数字]の", "キーをおせ！", "火がどんどん育つ"], "１回あたるごとに　[＋６てん]", picto_fire),
    "ex_crush.png": ("カカオをくだく", ["マウスの[ボタン]を", "れんだして", "たたきつぶせ！"], "１回たたくごとに　[＋２てん]", picto_crush),
    "ex_mix.png": ("ねりまぜる", ["[やじるしキー]を", "[↑→↓←]の", "じゅんにおせ！"], "１つすすむごとに　[＋２てん]", picto_mix),
    "ex_model.png": ("かたにながす", ["[黄の点]をクリック", "かべと玉をよけて", "わを１しゅうして", "[赤の点]をクリック"],
                     "はやくつくほど　[高得点]！", picto_model),
}


# ---------------------------------------------------------------------------


def check_sprite(img, name):
    """Every visible pixel is a palette colour; white only as the transparent colour."""
    bad = {c for c in img.px if c != WHITE and c not in PALETTE}
    if bad:
        sys.exit("make_pictures: %s has colours outside the palette: %s" % (name, sorted(bad)[:5]))


def check_background(img, name):
    check_sprite(img, name)
    if WHITE in img.px:
        sys.exit("make_pictures: %s has pure white pixels" % name)


def build():
    """Returns {file name: picture} for every picture of the game."""
    pics = {}
    for name, draw in (("back_get.png", back_get), ("back_fire.png", back_fire), ("back_crush.png", back_crush),
                       ("back_mix.png", back_mix), ("back_model.png", back_model)):
        low = draw()
        check_background(low, name)
        pics[name] = low.scaled(4)
    for name, (title, lines, score, picto) in CARDS.items():
        pics[name] = card(title, lines, score, picto)
    pics["player.png"] = player_sheet(mortar_cut())
    pics["fire.png"] = fire_strip()
    pics["cacao.png"] = cacao_picture()
    pics["choco_d.png"] = choco_d()
    pics["choco_c.png"] = choco_c()
    pics["choco_b.png"] = choco_b()
    pics["choco_a.png"] = choco_a()
    for name, img in pics.items():
        check_sprite(img, name)
    return pics


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = argv[1] if len(argv) > 1 else os.path.join(here, "..", "..", "file", "picture")
    os.makedirs(out_dir, exist_ok=True)
    for name, img in sorted(build().items()):
        save_png(img, os.path.join(out_dir, name))
        print("wrote %s (%d x %d)" % (os.path.join(os.path.normpath(out_dir), name), img.w, img.h))


if __name__ == "__main__":
    main(sys.argv)
