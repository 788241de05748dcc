// The TextureFormatTable: 28 slots of texture, render-target and depth
// formats, each filled with the first candidate the adapter accepts, and the
// log line that names the choice. The probing asks a callback, so the table
// and its log lines can be checked without an adapter.
#pragma once

#include <windows.h>
#include <d3d9types.h>

namespace mirel {

constexpr int FORMAT_SLOT_COUNT = 28;

enum FormatSlot : int {
  SLOT_COLOR16 = 0,
  SLOT_COLOR32 = 1,
  SLOT_ALPHA16 = 2,
  SLOT_ALPHA32 = 3,
  SLOT_ALPHA_TEST16 = 4,
  SLOT_ALPHA_TEST32 = 5,
  SLOT_DXT1 = 6,  // DXT2..DXT5 follow in 7..10
  SLOT_DXT5 = 10,
  SLOT_TARGET16 = 11,
  SLOT_TARGET32 = 12,
  SLOT_TARGET_ALPHA32 = 13,
  SLOT_TARGET_ABGR16I = 14,
  SLOT_TARGET_ABGR16F = 15,
  SLOT_TARGET_ABGR32F = 16,
  SLOT_TARGET_ONE8I = 17,
  SLOT_TARGET_ONE16I = 18,
  SLOT_TARGET_ONE16F = 19,
  SLOT_TARGET_ONE32F = 20,
  SLOT_TARGET_TWO8I = 21,
  SLOT_TARGET_TWO16I = 22,
  SLOT_TARGET_TWO16F = 23,
  SLOT_TARGET_TWO32F = 24,
  SLOT_TARGET_SCREEN = 25,
  SLOT_ALPHA_TEST_SCREEN = 26,
  SLOT_DEPTH = 27,
};

// Asks whether `format` can serve as a texture of the given usage (0 or
// D3DUSAGE_RENDERTARGET), or, for SLOT_DEPTH, as a depth buffer for the back
// buffer.
using FormatProbe = bool (*)(int slot, DWORD usage, D3DFORMAT format, void* context);

// Fills formats[0..27] (slot 27 first, then 0 to 26), logging each choice.
// Slots 25 and 26 are copied for the colour depth. -1 (after logging why)
// when a slot the engine cannot do without has no candidate.
int FillTextureFormatTable(D3DFORMAT formats[FORMAT_SLOT_COUNT], D3DFORMAT backBufferFormat, int colorBits,
                           FormatProbe probe, void* context);

// "D3DFMT_..." for the formats the table uses; null for others.
const char* FormatName(D3DFORMAT format);

// Bytes of one pixel of a back-buffer format: 2 for the 16-bit formats, else 4.
int BackBufferPixelBytes(D3DFORMAT format);
// Whether a locked surface's pitch (bytes from one row to the next, as the
// driver reports it) holds a row of rowBytes; a driver may report nonsense
// for surfaces it could not really make.
bool PitchHoldsRow(int pitch, int rowBytes);

}  // namespace mirel
