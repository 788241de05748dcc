// SetupShaders: expands the embedded shader package once and creates the 2D
// pixel shaders on the device from its archive, by file name.

#include <cstdio>
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/file/archive_format.h"
#include "engine/file/archive_reader.h"
#include "engine/file/block_decompress.h"
#include "engine/graphics/device/device_backend.h"
#include "engine/graphics/device/shaders.h"
#include "engine/graphics/device/state_cache.h"

namespace mirel {

namespace {

// Creates the pixel shaders for 2D drawing from a packed archive and hands them out by index.
// SetupShaders drops the old set, has ExpandPackage unpack the archive if it is not open yet, and
// calls CreateByName for each file; a single failure releases the whole set, so drawing finds all
// shaders or none. One static ShaderState holds everything: the shaders belong to the current
// device, while the expanded package stays until FreeShaderPackage and serves later devices. The
// lookups lend pointers without adding a reference, so these end with ReleaseShaders.
struct ShaderSet {
  IDirect3DPixelShader9* untextured[SHADER_COLOR_TYPES];
  IDirect3DPixelShader9* blend[SHADER_BLEND_KINDS][SHADER_COLOR_TYPES][2][2];
  IDirect3DPixelShader9* maskBlend;
};

struct ShaderPackage {
  uint8_t* data;  // the expanded package; the archive inside is decoded in place
  int size;
  ArchiveRecord archive;
  // Set only after the archive has opened, so it also tells FreeShaderPackage whether there is an
  // archive to close.
  bool open;
};

// The set on the current device and the package it is made from.
struct ShaderState {
  ShaderSet shaders;
  ShaderPackage package;
};

ShaderState& Shaders() {
  static ShaderState state = {};
  return state;
}

// 0, or -1 when the package cannot be expanded or is not what the build made.
int ExpandPackage() {
  // A second set-up reuses the expanded package.
  if (Shaders().package.open) return 0;
  const int size = BlockDecodedSize(kShaderPackage);
  // The least that the size check below can work with; a smaller or negative size would make its
  // `size - 8` wrap around.
  if (size < 8) return -1;
  Shaders().package.data = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(size)));
  if (Shaders().package.data == nullptr) return LogWrite("シェーダーコードを展開するメモリ領域の確保に失敗しました\n");
  // Anything but exactly the announced size counts as failure; FreeShaderPackage then only frees
  // the memory, as nothing is open yet.
  if (DecompressBlockChecked(kShaderPackage, kShaderPackageSize, Shaders().package.data, static_cast<size_t>(size)) !=
      size) {
    FreeShaderPackage();
    return -1;
  }
  Shaders().package.size = size;
  // The package starts with the archive's length in 4 little-endian bytes, and the archive follows
  // at offset 4. A package of 1000 bytes may hold an archive of at most 992.
  const uint32_t archiveSize = ReadLE32(Shaders().package.data);
  if (archiveSize > static_cast<uint32_t>(size) - 8 ||
      ArchiveOpenFromMemory(&Shaders().package.archive, Shaders().package.data + 4, archiveSize, nullptr) != 0) {
    FreeShaderPackage();
    return -1;
  }
  Shaders().package.open = true;
  return 0;
}

IDirect3DPixelShader9* CreateByName(const char* name) {
  uint32_t size = 0, storedSize = 0;
  const int64_t offset = ArchiveFindInMemory(&Shaders().package.archive, name, &size, &storedSize);
  // The archive holds its files plain (the package around it is compressed).
  if (offset < 0 || storedSize != ARCHIVE_STORED_PLAIN || size < 8 || size % 4 != 0) return nullptr;
  const auto* code = static_cast<const uint8_t*>(ArchiveMemoryImage(&Shaders().package.archive)) + offset;
  // Shader tokens are DWORDs: copy them into aligned memory.
  DWORD tokens[1024];
  // 1024 tokens are 4096 bytes. A longer shader counts as one that could not be created, which
  // makes SetupShaders give up the whole set.
  if (size > sizeof(tokens)) return nullptr;
  std::memcpy(tokens, code, size);
  IDirect3DPixelShader9* shader = nullptr;
  // CreatePixelShader takes no length: it reads up to the end token in the code itself.
  if (FAILED(Backend().device->CreatePixelShader(tokens, &shader))) return nullptr;
  return shader;
}

// Takes the pointer by reference and clears it, so releasing an already empty slot does nothing.
template <typename T>
void Release(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

}  // namespace

bool DeviceShadersInUse(void) {
  return Backend().shadersInUse;
}

IDirect3DPixelShader9* UntexturedShader(int colorType) {
  if (colorType < 0 || colorType >= SHADER_COLOR_TYPES) return nullptr;
  // Null as well until SetupShaders has succeeded, and again after ReleaseShaders.
  return Shaders().shaders.untextured[colorType];
}

IDirect3DPixelShader9* BlendShader(int blendKind, int colorType, int ignoreColor, int ignoreAlpha) {
  if (blendKind < 0 || blendKind >= SHADER_BLEND_KINDS || colorType < 0 || colorType >= SHADER_COLOR_TYPES)
    return nullptr;
  // Any nonzero flag selects index 1, so the flags need no range check.
  return Shaders().shaders.blend[blendKind][colorType][ignoreColor != 0][ignoreAlpha != 0];
}

void BlendShaderName(char* out, int blendKind, int colorType, int ignoreColor, int ignoreAlpha) {
  // out needs 39 bytes with the terminator. Each number replaces one character, so it must be 0 to
  // 9: kind 2, type 1, flags 0 and 1 give ps_blend2_type1_igcolor0_igtalpha1.pso.
  std::strcpy(out, "ps_blend0_type0_igcolor0_igtalpha0.pso");
  out[8] = static_cast<char>('0' + blendKind);
  out[14] = static_cast<char>('0' + colorType);
  out[23] = static_cast<char>('0' + ignoreColor);
  out[33] = static_cast<char>('0' + ignoreAlpha);
}

void UntexturedShaderName(char* out, int colorType) {
  // out needs 21 bytes with the terminator, and colorType must be a single digit.
  std::strcpy(out, "ps_nonetex_type0.pso");
  out[15] = static_cast<char>('0' + colorType);
}

void ReleaseShaders(void) {
  for (auto& shader : Shaders().shaders.untextured) Release(shader);
  for (auto& kind : Shaders().shaders.blend)
    for (auto& type : kind)
      for (auto& color : type)
        for (auto& shader : color) Release(shader);
  Release(Shaders().shaders.maskBlend);
}

void FreeShaderPackage(void) {
  // Closed before its memory is freed, because the archive was opened on that memory.
  if (Shaders().package.open) ArchiveClose(&Shaders().package.archive);
  MemFree(Shaders().package.data);
  Shaders().package = ShaderPackage{};
}

int SetupShaders(void) {
  ReleaseShaders();
  if (Backend().device) {
    // A bound shader is still referenced by the device after ReleaseShaders; unbinding lets the
    // old set go.
    StateSetVertexShader(nullptr);
    StateSetPixelShader(nullptr);
  }
  Backend().shadersInUse = false;

  // The package is expanded last, so a device without the needed shader support costs no memory or
  // time for it.
  bool ok = Backend().device != nullptr && Backend().vsOk && Backend().psOk && ExpandPackage() == 0;
  char name[64];
  // ok stands in each loop condition, so the first failure ends all the loops and is logged once.
  for (int type = 0; ok && type < SHADER_COLOR_TYPES; ++type) {
    UntexturedShaderName(name, type);
    Shaders().shaders.untextured[type] = CreateByName(name);
    if (Shaders().shaders.untextured[type] == nullptr)
      ok = LogWrite("基本シェーダーオブジェクトの作成に失敗しました\n") == 0;
  }
  for (int kind = 0; ok && kind < SHADER_BLEND_KINDS; ++kind) {
    for (int type = 0; ok && type < SHADER_COLOR_TYPES; ++type) {
      for (int color = 0; ok && color < 2; ++color) {
        for (int alpha = 0; ok && alpha < 2; ++alpha) {
          BlendShaderName(name, kind, type, color, alpha);
          Shaders().shaders.blend[kind][type][color][alpha] = CreateByName(name);
          if (Shaders().shaders.blend[kind][type][color][alpha] == nullptr)
            ok = LogWrite("基本シェーダーオブジェクトの作成に失敗しました\n") == 0;
        }
      }
    }
  }
  if (ok) {
    Shaders().shaders.maskBlend = CreateByName("ps_mask_blend.pso");
    if (Shaders().shaders.maskBlend == nullptr)
      ok = LogWrite("マスク処理用シェーダーオブジェクトの作成に失敗しました\n") == 0;
  }

  // Also clears the shaders created before the failure.
  if (!ok) ReleaseShaders();
  Backend().shadersInUse = ok;
  LogWrite(ok ? "プログラマブルシェーダーを使用します\n" : "プログラマブルシェーダーを使用しません\n");
  // Missing shaders are no error: the result is 0 either way, and DeviceShadersInUse tells which
  // case holds.
  return 0;
}

}  // namespace mirel
