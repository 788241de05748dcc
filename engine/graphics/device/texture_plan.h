// How a picture becomes textures, before any device is asked: the request
// that picks a TextureFormatTable slot, the ColorFormat of each texture
// format, and the power-of-two sizes a picture's width and height are cut
// into. No device calls.
#pragma once

#include <windows.h>
#include <d3d9types.h>

#include <cstdint>

#include "engine/image/color_format.h"

namespace mirel {

struct TextureFormatRequest {
  uint8_t hardware;  // 1 hardware texture, 0 software picture
  uint8_t alpha;
  uint8_t renderTarget;
  uint8_t software;
  uint8_t managedPool;
  uint8_t dxtKind;  // 0..5
  uint8_t mipLevels;
  uint8_t alphaTest;
  uint8_t floatingPoint;
  uint8_t colorDepth;  // 16 or 32
  uint8_t channelCount;
  uint8_t channelBits;
  uint8_t forceArgb32;
  uint8_t palette;
  uint8_t multisampleType, multisampleQuality;
};
static_assert(sizeof(TextureFormatRequest) == 16, "the request is sixteen one-byte fields");

// The TextureFormatTable slot for a request (first matching rule wins).
int TextureFormatSlotFor(const TextureFormatRequest& request);

// The pixel layout of a texture format; null for a format without one.
const ColorFormat* TextureColorFormat(D3DFORMAT format);

// The power-of-two sizes a length is cut into, none above `maximum`.
// Returns the number written to sizes (at most `capacity`).
constexpr int TEXTURE_PLAN_MAX = 64;
int PlanTextureSizes(int maximum, int length, int sizes[], int capacity);

}  // namespace mirel
