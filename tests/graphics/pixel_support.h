// A started engine drawing into its back buffer, pictures written as BMP
// files for it to load, and the back buffer read back for comparison.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "include/mirel.h"
#include "engine/graphics/draw_state.h"
#include "engine/graphics/device/device.h"
#include "engine/graphics/device/device_backend.h"

using namespace mirel;

namespace pixels {

// A 24-bit top-down BMP of width × height; colour(x, y) gives 0xRRGGBB.
inline void WriteBmp(const std::string& path, int width, int height, const std::function<uint32_t(int, int)>& colour) {
  const int pitch = (width * 3 + 3) & ~3;
  std::vector<uint8_t> file(54 + pitch * height, 0);
  auto put32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  file[0] = 'B', file[1] = 'M';
  put32(2, static_cast<uint32_t>(file.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(-height));
  file[26] = 1;
  file[28] = 24;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t c = colour(x, y);
      uint8_t* p = &file[54 + y * pitch + x * 3];
      p[0] = static_cast<uint8_t>(c), p[1] = static_cast<uint8_t>(c >> 8), p[2] = static_cast<uint8_t>(c >> 16);
    }
  }
  FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fwrite(file.data(), 1, file.size(), out);
  std::fclose(out);
}

// The back buffer as 0xRRGGBB values, row by row.
struct Screen {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF; }
};

inline Screen ReadBackBuffer() {
  Screen screen;
  IDirect3DDevice9* device = Backend().device;
  D3DSURFACE_DESC desc;
  Backend().backBuffer->GetDesc(&desc);
  IDirect3DSurface9* memory = nullptr;
  if (FAILED(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &memory,
                                                 nullptr)))
    return screen;
  if (SUCCEEDED(device->GetRenderTargetData(Backend().backBuffer, memory))) {
    D3DLOCKED_RECT locked;
    if (SUCCEEDED(memory->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
      screen.width = static_cast<int>(desc.Width);
      screen.height = static_cast<int>(desc.Height);
      screen.pixels.resize(static_cast<size_t>(screen.width) * screen.height);
      for (int y = 0; y < screen.height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
        for (int x = 0; x < screen.width; ++x) screen.pixels[static_cast<size_t>(y) * screen.width + x] = row[x];
      }
      memory->UnlockRect();
    }
  }
  memory->Release();
  return screen;
}

// Presents what was drawn and reads it back.
inline Screen PresentAndRead() {
  EXPECT_EQ(PresentFrame(), 0);
  return ReadBackBuffer();
}

// Channel-wise difference within `tolerance`.
inline bool Near(uint32_t a, uint32_t b, int tolerance = 2) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
    if (ca - cb > tolerance || cb - ca > tolerance) return false;
  }
  return true;
}

inline std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof(text), "%06X", v);
  return text;
}

// The log so far, as bytes (code page 932, like the test's literals).
inline std::string LogText() {
  std::ifstream file("Log.txt", std::ios::binary);
  std::stringstream all;
  all << file.rdbuf();
  return all.str();
}

// Starts the engine once for the whole program, windowed, drawing to the back buffer.
class EngineEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    SetWindowedMode(1);
    ASSERT_EQ(StartEngine(), 0);
    ASSERT_EQ(SelectDrawTarget(DRAW_TARGET_BACK), 0);
    ASSERT_TRUE(Backend().hardwareInUse);
  }
  void TearDown() override { ShutdownEngine(); }
};

// Each test starts from default draw settings on a black screen.
class PixelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetBlendMode(0, 0);
    SetDrawBrightness(255, 255, 255);
    SetClipArea(0, 0, 640, 480);
    SetTransparentColor(255, 255, 255);
    ASSERT_EQ(ClearDrawTarget(), 0);
  }
};

}  // namespace pixels
