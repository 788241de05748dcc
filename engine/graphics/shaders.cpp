// SetupShaders: expands the embedded shader package once and creates the 2D
// pixel shaders on the device from its archive, by file name.
#include "engine/graphics/shaders.h"

#include <cstdio>
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/file/archive_format.h"
#include "engine/file/archive_reader.h"
#include "engine/file/block_decompress.h"
#include "engine/graphics/device_state_cache.h"
#include "engine/graphics/graphics_device.h"

namespace mirel {

// Keeps the 2D pixel shaders of the device together with the expanded archive they are created
// from. SetupShaders drops the old set, expands the package if it is not open yet, then builds
// each file name and turns that archive entry into a shader. It is all or nothing: one failure
// releases the whole set, and gGraphics.shadersInUse holds the outcome, since the function returns
// 0 either way. The package stays in memory between calls, so a later setup skips the expansion
// until FreeShaderPackage has run.
ShaderSet gShaders;

namespace {

struct ShaderPackage {
  uint8_t* data;  // the expanded package; the archive inside is decoded in place
  int size;
  ArchiveRecord archive;
  // Set last, once the archive is open. FreeShaderPackage closes the archive only when this is
  // set, so it can also clear away a half-finished expansion.
  bool open;
};

ShaderPackage gPackage;

// 0, or -1 when the package cannot be expanded or is not what the build made.
int ExpandPackage() {
  if (gPackage.open) return 0;
  const int size = BlockDecodedSize(kShaderPackage);
  if (size < 8) return -1;
  gPackage.data = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(size)));
  if (gPackage.data == nullptr) return LogWrite("シェーダーコードを展開するメモリ領域の確保に失敗しました\n");
  if (DecompressBlockChecked(kShaderPackage, kShaderPackageSize, gPackage.data, static_cast<size_t>(size)) != size) {
    FreeShaderPackage();
    return -1;
  }
  gPackage.size = size;
  // The expanded package is a four-byte little-endian archive size, the archive, and at least four
  // more bytes: of 1000 bytes the archive may take up to 992. The test for size < 8 above keeps
  // the subtraction below from wrapping.
  const uint32_t archiveSize = ReadLE32(gPackage.data);
  if (archiveSize > static_cast<uint32_t>(size) - 8 ||
      ArchiveOpenFromMemory(&gPackage.archive, gPackage.data + 4, archiveSize, nullptr) != 0) {
    FreeShaderPackage();
    return -1;
  }
  gPackage.open = true;
  return 0;
}

IDirect3DPixelShader9* CreateByName(const char* name) {
  uint32_t size = 0, storedSize = 0;
  const int64_t offset = ArchiveFindInMemory(&gPackage.archive, name, &size, &storedSize);
  // The archive holds its files plain (the package around it is compressed).
  if (offset < 0 || storedSize != ARCHIVE_STORED_PLAIN || size < 8 || size % 4 != 0) return nullptr;
  const auto* code = static_cast<const uint8_t*>(ArchiveMemoryImage(&gPackage.archive)) + offset;
  // Shader tokens are DWORDs: copy them into aligned memory.
  DWORD tokens[1024];
  // Limits one shader to the 4096 bytes of the stack buffer; a larger one is treated like a
  // missing one.
  if (size > sizeof(tokens)) return nullptr;
  std::memcpy(tokens, code, size);
  IDirect3DPixelShader9* shader = nullptr;
  if (FAILED(gGraphics.device->CreatePixelShader(tokens, &shader))) return nullptr;
  return shader;
}

template <typename T>
void Release(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

}  // namespace

// Needs 39 bytes in `out`, terminator included. One character is replaced at each fixed position,
// so each argument must be a single digit: 2, 1, 0, 1 give
// "ps_blend2_type1_igcolor0_igtalpha1.pso".
void BlendShaderName(char* out, int blendKind, int colorType, int ignoreColor, int ignoreAlpha) {
  std::strcpy(out, "ps_blend0_type0_igcolor0_igtalpha0.pso");
  out[8] = static_cast<char>('0' + blendKind);
  out[14] = static_cast<char>('0' + colorType);
  out[23] = static_cast<char>('0' + ignoreColor);
  out[33] = static_cast<char>('0' + ignoreAlpha);
}

// Needs 21 bytes in `out`; colorType must be a single digit here as well.
void UntexturedShaderName(char* out, int colorType) {
  std::strcpy(out, "ps_nonetex_type0.pso");
  out[15] = static_cast<char>('0' + colorType);
}

void ReleaseShaders(void) {
  for (auto& shader : gShaders.untextured) Release(shader);
  for (auto& kind : gShaders.blend)
    for (auto& type : kind)
      for (auto& color : type)
        for (auto& shader : color) Release(shader);
  Release(gShaders.maskBlend);
}

void FreeShaderPackage(void) {
  if (gPackage.open) ArchiveClose(&gPackage.archive);
  MemFree(gPackage.data);
  gPackage = ShaderPackage{};
}

int SetupShaders(void) {
  ReleaseShaders();
  if (gGraphics.device) {
    StateSetVertexShader(nullptr);
    StateSetPixelShader(nullptr);
  }
  gGraphics.shadersInUse = false;

  // ExpandPackage stands last in the chain, so nothing is expanded when the device or its shader
  // support is lacking. The loops below all test ok, so the first failure ends every level of
  // them.
  bool ok = gGraphics.device != nullptr && gGraphics.vsOk && gGraphics.psOk && ExpandPackage() == 0;
  char name[64];
  for (int type = 0; ok && type < SHADER_COLOR_TYPES; ++type) {
    UntexturedShaderName(name, type);
    gShaders.untextured[type] = CreateByName(name);
    if (gShaders.untextured[type] == nullptr) ok = LogWrite("基本シェーダーオブジェクトの作成に失敗しました\n") == 0;
  }
  for (int kind = 0; ok && kind < SHADER_BLEND_KINDS; ++kind) {
    for (int type = 0; ok && type < SHADER_COLOR_TYPES; ++type) {
      for (int color = 0; ok && color < 2; ++color) {
        for (int alpha = 0; ok && alpha < 2; ++alpha) {
          BlendShaderName(name, kind, type, color, alpha);
          gShaders.blend[kind][type][color][alpha] = CreateByName(name);
          if (gShaders.blend[kind][type][color][alpha] == nullptr)
            ok = LogWrite("基本シェーダーオブジェクトの作成に失敗しました\n") == 0;
        }
      }
    }
  }
  if (ok) {
    gShaders.maskBlend = CreateByName("ps_mask_blend.pso");
    if (gShaders.maskBlend == nullptr) ok = LogWrite("マスク処理用シェーダーオブジェクトの作成に失敗しました\n") == 0;
  }

  if (!ok) ReleaseShaders();
  gGraphics.shadersInUse = ok;
  LogWrite(ok ? "プログラマブルシェーダーを使用します\n" : "プログラマブルシェーダーを使用しません\n");
  return 0;
}

}  // namespace mirel
