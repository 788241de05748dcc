// A window program for the end-to-end play-through: it draws pictures and
// texts with the engine exactly as the game draws them and writes what the
// back buffer then holds to files, so a test can compare the game's screen
// with the same drawing done on its own. Commands, from the command line:
//   clear                       a new picture: the cleared screen
//   image FILE                  FILE drawn at (0, 0) without transparency (a background)
//   sprite X Y SCALE FILE       FILE drawn centred at (X, Y), scaled, with transparency
//   text X Y R G B TEXT         TEXT in the game's 50-pixel brush font and colour (R, G, B)
//   save FILE [X Y W H]         the picture (or a box of it) as a binary PPM
// Pictures are loaded with white as their transparent colour, as the game
// loads them; a picture that does not load is simply not drawn. Exit status
// 0 when every command was understood and every file written, else 1.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "include/mirel.h"
#include "engine/graphics/device/device.h"
#include "engine/graphics/device/device_backend.h"

using namespace mirel;

namespace {

const char* const kFaceName = "HGS行書体";

std::map<std::string, int> gPictures;

int Picture(const std::string& path) {
  auto found = gPictures.find(path);
  if (found != gPictures.end()) return found->second;
  const int handle = LoadImageHandle(path.c_str());
  gPictures[path] = handle;
  return handle;
}

// Writes a box of the back buffer (after presenting, which draws every
// pending quad) as a PPM file.
bool SaveBox(const char* path, int left, int top, int width, int height) {
  if (PresentFrame() != 0) return false;
  IDirect3DDevice9* device = Backend().device;
  D3DSURFACE_DESC desc;
  if (FAILED(Backend().backBuffer->GetDesc(&desc))) return false;
  if (left < 0 || top < 0 || width <= 0 || height <= 0 || left + width > static_cast<int>(desc.Width) ||
      top + height > static_cast<int>(desc.Height)) {
    return false;
  }
  IDirect3DSurface9* memory = nullptr;
  if (FAILED(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &memory,
                                                 nullptr))) {
    return false;
  }
  bool written = false;
  D3DLOCKED_RECT locked;
  if (SUCCEEDED(device->GetRenderTargetData(Backend().backBuffer, memory)) &&
      SUCCEEDED(memory->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
    std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
      const auto* row =
          reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(locked.pBits) + (top + y) * locked.Pitch);
      for (int x = 0; x < width; ++x) {
        const uint32_t c = row[left + x];
        unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        p[0] = static_cast<unsigned char>(c >> 16), p[1] = static_cast<unsigned char>(c >> 8);
        p[2] = static_cast<unsigned char>(c);
      }
    }
    memory->UnlockRect();
    if (FILE* out = std::fopen(path, "wb")) {
      std::fprintf(out, "P6\n%d %d\n255\n", width, height);
      written = std::fwrite(rgb.data(), 1, rgb.size(), out) == rgb.size();
      written = std::fclose(out) == 0 && written;
    }
  }
  memory->Release();
  return written;
}

bool RunCommands(int argc, char** argv, int font) {
  auto number = [&](int at) { return std::atoi(argv[at]); };
  for (int i = 1; i < argc;) {
    const std::string command = argv[i];
    const int left = argc - i - 1;
    if (command == "clear") {
      if (ClearDrawTarget() != 0) return false;
      i += 1;
    } else if (command == "image" && left >= 1) {
      DrawImage(0, 0, Picture(argv[i + 1]), 0);
      i += 2;
    } else if (command == "sprite" && left >= 4) {
      DrawImageRotated(number(i + 1), number(i + 2), std::atof(argv[i + 3]), 0.0, Picture(argv[i + 4]), 1, 0);
      i += 5;
    } else if (command == "text" && left >= 6) {
      const unsigned color = MakeColor(number(i + 3), number(i + 4), number(i + 5));
      DrawFormattedTextWithFont(number(i + 1), number(i + 2), color, font, "%s", argv[i + 6]);
      i += 7;
    } else if (command == "save" && left >= 1) {
      const bool box = left >= 5 && argv[i + 2][0] >= '0' && argv[i + 2][0] <= '9';
      if (!SaveBox(argv[i + 1], box ? number(i + 2) : 0, box ? number(i + 3) : 0, box ? number(i + 4) : 640,
                   box ? number(i + 5) : 480)) {
        std::fprintf(stderr, "screen_probe: could not write %s\n", argv[i + 1]);
        return false;
      }
      i += box ? 6 : 2;
    } else {
      std::fprintf(stderr, "screen_probe: bad command at \"%s\"\n", argv[i]);
      return false;
    }
  }
  return true;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  SetWindowedMode(1);
  if (StartEngine() != 0) return 1;
  bool ok = SelectDrawTarget(DRAW_TARGET_BACK) == 0 && SetTransparentColor(255, 255, 255) == 0;
  const int font = CreateFontHandle(kFaceName, 50, 3, 3, -1, -1, 0, -1);
  ok = ok && font != -1 && ClearDrawTarget() == 0 && RunCommands(__argc, __argv, font);
  ShutdownEngine();
  return ok ? 0 : 1;
}
