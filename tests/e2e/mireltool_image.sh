#!/usr/bin/env bash
# mireltool image: prints a picture's size and layout, writes the decoded
# pixels as a 32-bit top-down BMP with alpha, and fails with its reason on a
# picture it cannot open or decode. The pictures are written here by Python's
# standard library, and the BMP is checked byte for byte.
set -euo pipefail
E2E_BUILD_DIR="$(cd "${1:?usage: script BUILD_DIR}" && pwd)"
source "$(dirname "${BASH_SOURCE[0]}")/../../tools/env.sh"
TOOL="$E2E_BUILD_DIR/mireltool.exe"
dir="$E2E_BUILD_DIR/testrun/e2e-mireltool-image"
rm -rf "$dir"
mkdir -p "$dir"
cd "$dir"

fail() { echo "FAIL: $*" >&2; exit 1; }
run_tool() { "$MIREL_ROOT/tools/wine.sh" "$TOOL" "$@"; }

python3 - <<'EOF'
import struct, zlib

def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

def png(width, height, colour_type, rows, extra=b""):
    raw = b"".join(b"\0" + r for r in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0))
            + extra + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))

# 3 x 2 red-green-blue-alpha
rgba = [bytes([255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0]), bytes([10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120])]
open("rgba.png", "wb").write(png(3, 2, 6, rgba))
# 2 x 1 palette
open("palette.png", "wb").write(png(2, 1, 3, [bytes([1, 0])], chunk(b"PLTE", bytes([1, 2, 3, 200, 150, 100]))))
# DXT1, 8 x 8 with three mip levels
header = struct.pack("<7I", 124, 0x21007, 8, 8, 0, 0, 3) + b"\0" * 44
header += struct.pack("<8I", 32, 4, struct.unpack("<I", b"DXT1")[0], 0, 0, 0, 0, 0) + struct.pack("<5I", 0x401008, 0, 0, 0, 0)
open("blocks.dds", "wb").write(b"DDS " + header + b"\0" * (32 + 8 + 8))
open("broken.png", "wb").write(png(3, 2, 6, rgba)[:60])
EOF

out=$(run_tool image rgba.png --out rgba.bmp) || fail "rgba.png: exit $?"
for line in "size: 3 x 2" "layout: 32-bit, 4 bytes per pixel, pitch 12" \
  "masks: red 0x00FF0000 green 0x0000FF00 blue 0x000000FF alpha 0xFF000000 unused 0x00000000" "mip levels: 1"; do
  grep -qF "$line" <<<"$out" || fail "rgba.png: no line \"$line\" in: $out"
done
python3 - <<'EOF' || fail "rgba.bmp does not hold the picture"
import struct
b = open("rgba.bmp", "rb").read()
assert b[:2] == b"BM"
offset, = struct.unpack_from("<I", b, 10)
size, width, height, planes, bits, compression = struct.unpack_from("<IiiHHI", b, 14)
assert (width, height, bits, compression) == (3, -2, 32, 3), (width, height, bits, compression)
masks = struct.unpack_from("<4I", b, 54)
assert masks == (0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000), masks
want = bytes([0, 0, 255, 255, 0, 255, 0, 128, 255, 0, 0, 0, 30, 20, 10, 40, 70, 60, 50, 80, 110, 100, 90, 120])
assert b[offset:] == want, b[offset:].hex()
EOF

out=$(run_tool image palette.png --out palette.bmp) || fail "palette.png: exit $?"
grep -qF "palette: 256 entries" <<<"$out" || fail "palette.png: $out"
python3 - <<'EOF' || fail "palette.bmp does not hold the picture"
import struct
b = open("palette.bmp", "rb").read()
offset, = struct.unpack_from("<I", b, 10)
assert b[offset:] == bytes([100, 150, 200, 255, 3, 2, 1, 255]), b[offset:].hex()
EOF

out=$(run_tool image blocks.dds) || fail "blocks.dds: exit $?"
grep -qF "layout: DXT1 blocks" <<<"$out" || fail "blocks.dds: $out"
grep -qF "mip levels: 3" <<<"$out" || fail "blocks.dds: $out"

status=0
err=$(run_tool image broken.png 2>&1 >/dev/null) || status=$?
[ "$status" = 1 ] || fail "broken.png: exit $status"
grep -qF "no decoder accepts it" <<<"$err" || fail "broken.png: $err"

status=0
err=$(run_tool image missing.png 2>&1 >/dev/null) || status=$?
[ "$status" = 1 ] || fail "missing.png: exit $status"
grep -qF "cannot be opened" <<<"$err" || fail "missing.png: $err"

# A picture inside an archive packed with a key: found with that key only.
mkdir -p pics
cp rgba.png pics/rgba.png
run_tool pack pics pics.MRA --key "secret key" >/dev/null || fail "pack pics: exit $?"
rm -r pics
for key in "" "wrong key"; do
  status=0
  err=$(run_tool image 'pics\rgba.png' ${key:+--key "$key"} 2>&1 >/dev/null) || status=$?
  [ "$status" = 1 ] || fail "archive without its key ('$key'): exit $status"
  grep -qF "cannot be opened" <<<"$err" || fail "archive without its key ('$key'): $err"
done
out=$(run_tool image 'pics\rgba.png' --key "secret key" --out keyed.bmp) || fail "archive with its key: exit $?"
grep -qF "size: 3 x 2" <<<"$out" || fail "archive with its key: $out"
cmp -s keyed.bmp rgba.bmp || fail "the picture read from the archive differs from the one read from the disk"

status=0
run_tool image >/dev/null 2>&1 || status=$?
[ "$status" = 2 ] || fail "no file: exit $status"
