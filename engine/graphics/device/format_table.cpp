// The candidates of every TextureFormatTable slot, in the order they are
// tried, with the texts that log the choice or its absence.
#include "engine/graphics/device/format_table.h"

#include <d3d9.h>

#include "engine/core/log.h"

namespace mirel {

namespace {

// Chooses a Direct3D format for each slot by offering candidates to the caller's probe in a fixed
// order and keeping the first one accepted. FillTextureFormatTable settles the depth slot first,
// then walks kRows by slot number. A row's Missing value decides what happens when nothing was
// accepted: give up, leave zero, or borrow from a slot filled earlier, so the order of the rows is
// part of the logic. The two screen slots are copied last from finished ones. The other functions
// name formats for the log and answer size questions about pixels and rows; no state is kept
// between calls.
enum class Missing {
  Fails,      // set-up cannot go on without this slot
  Zero,       // the role is unavailable: 0, with a log line
  CopySlot0,  // slot 1: takes slot 0 and its name
  Dxt,        // slots 6..10: another slot's value, "使えません"
};

// A row belongs to a slot by its position alone: kRows[12] describes slot 12, so inserting or
// moving a row shifts the meaning of those after it. missingText may be null only with CopySlot0
// and Dxt, whose branches do not log it.
struct SlotRow {
  const char* chosenText;  // printf text with the chosen name
  const char* missingText;
  Missing missing;
  DWORD usage;
  // A list of four real formats, as in slots 19 and 20, has no end mark; the loop then stops at
  // the array's length.
  D3DFORMAT candidates[4];  // D3DFMT_UNKNOWN ends the list
};

// D3DFMT_UNKNOWN is 0, so entries left out of a shorter initialiser also read as the end of the
// list.
constexpr D3DFORMAT NONE = D3DFMT_UNKNOWN;

// Slot 11's list depends on the back buffer and is built at run time.
const SlotRow kRows[25] = {
    {"16bit カラーフォーマットは %s です",
     "使用できる 16bit カラーフォーマットが見つかりませんでした\n",
     Missing::Fails,
     0,
     {D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, NONE}},
    {"32bit カラーフォーマットは %s です", nullptr, Missing::CopySlot0, 0, {D3DFMT_X8R8G8B8, NONE}},
    {"アルファ付き 16bit カラーフォーマットは %s です",
     "使用できるアルファ付き 16bit カラーフォーマットが見つかりませんでした\n",
     Missing::Fails,
     0,
     {D3DFMT_A4R4G4B4, D3DFMT_A8R8G8B8, NONE}},
    {"アルファ付き 32bit カラーフォーマットは %s です",
     "使用できるアルファ付き 32bit カラーフォーマットが見つかりませんでした\n",
     Missing::Fails,
     0,
     {D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4, NONE}},
    {"アルファテスト用 16bit カラーフォーマットは %s です",
     "使用できるアルファテスト用 16bit カラーフォーマットが見つかりませんでした\n",
     Missing::Fails,
     0,
     {D3DFMT_A1R5G5B5, D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4, NONE}},
    {"アルファテスト用 32bit カラーフォーマットは %s です",
     "使用できるアルファテスト用 32bit カラーフォーマットが見つかりませんでした\n",
     Missing::Fails,
     0,
     {D3DFMT_A8R8G8B8, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, NONE}},
    {"ＤＸＴ１テクスチャフォーマットは%s", nullptr, Missing::Dxt, 0, {D3DFMT_DXT1, NONE}},
    {"ＤＸＴ２テクスチャフォーマットは%s", nullptr, Missing::Dxt, 0, {D3DFMT_DXT2, NONE}},
    {"ＤＸＴ３テクスチャフォーマットは%s", nullptr, Missing::Dxt, 0, {D3DFMT_DXT3, NONE}},
    {"ＤＸＴ４テクスチャフォーマットは%s", nullptr, Missing::Dxt, 0, {D3DFMT_DXT4, NONE}},
    {"ＤＸＴ５テクスチャフォーマットは%s", nullptr, Missing::Dxt, 0, {D3DFMT_DXT5, NONE}},
    {"描画用 16bit カラーフォーマットは %s です",
     "使用できる描画用 16bit カラーフォーマットがありませんでした\n",
     Missing::Zero,
     D3DUSAGE_RENDERTARGET,
     {NONE}},
    {"描画用 32bit カラーフォーマットは %s です",
     "使用できる描画用 32bit カラーフォーマットがありませんでした\n",
     Missing::Zero,
     D3DUSAGE_RENDERTARGET,
     {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, NONE}},
    {"描画用アルファ付き 32bit カラーフォーマットは %s です",
     "使用できる描画用アルファ付き 32bit カラーフォーマットがありませんでした\n",
     Missing::Zero,
     D3DUSAGE_RENDERTARGET,
     {D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4, NONE}},
    {"描画用ABGR整数16ビット型カラーフォーマットは %s です",
     "使用できる描画用ABGR整数16ビット型カラーフォーマットがありませんでした\n",
     Missing::Zero,
     D3DUSAGE_RENDERTARGET,
     {D3DFMT_A16B16G16R16, NONE}},
    {"描画用ABGR浮動小数点16ビット型カラーフォーマットは %s です",
     "使用できる描画用ABGR浮動小数点16ビット型カラーフォーマットがありませんでした\n",
     Missing::Zero,
     D3DUSAGE_RENDERTARGET,
     {D3DFMT_A16B16G16R16F, NONE}},
    {"描画用ABGR浮動小数点32ビット型カラーフォーマットは %s です",
     "使用できる描画用ABGR浮動小数点32ビット型カラーフォーマットがありませんでした\n",
     Missing::Zero,
     D3DUSAGE_RENDERTARGET,
     {D3DFMT_A32B32G32R32F, D3DFMT_A16B16G16R16F, NONE}},
    {"描画用１チャンネル整数8ビット型カラーフォーマットは %s です",
     "使用できる描画用１チャンネル整数8ビット型カラーフォーマットがありませんでした\n",
     Missing::Zero,
     D3DUSAGE_RENDERTARGET,
     {D3DFMT_L8, D3DFMT_A8L8, D3DFMT_A8R8G8B8, NONE}},
    {"描画用１チャンネル整数16ビット型カラーフォーマットは %s です",
     "使用できる描画用１チャンネル整数16ビット型カラーフォーマットがありませんでした\n",
     Missing::Zero,
     D3DUSAGE_RENDERTARGET,
     {D3DFMT_L16, D3DFMT_G16R16, D3DFMT_A16B16G16R16, NONE}},
    {"描画用１チャンネル浮動小数点16ビット型カラーフォーマットは %s です",
     "使用できる描画用１チャンネル浮動小数点16ビット型カラーフォーマットがありませんでした\n",
     Missing::Zero,
     D3DUSAGE_RENDERTARGET,
     {D3DFMT_R16F, D3DFMT_G16R16F, D3DFMT_A16B16G16R16F, D3DFMT_A32B32G32R32F}},
    {"描画用１チャンネル浮動小数点32ビット型カラーフォーマットは %s です",
     "使用できる描画用１チャンネル浮動小数点32ビット型カラーフォーマットがありませんでした\n",
     Missing::Zero,
     D3DUSAGE_RENDERTARGET,
     {D3DFMT_R32F, D3DFMT_G32R32F, D3DFMT_A32B32G32R32F, D3DFMT_A16B16G16R16F}},
    // Two 8-bit channels: A8L8, then A8R8G8B8; logged by their own names.
    {"描画用２チャンネル整数8ビット型カラーフォーマットは %s です",
     "使用できる描画用２チャンネル整数8ビット型カラーフォーマットがありませんでした\n",
     Missing::Zero,
     D3DUSAGE_RENDERTARGET,
     {D3DFMT_A8L8, D3DFMT_A8R8G8B8, NONE}},
    {"描画用２チャンネル整数16ビット型カラーフォーマットは %s です",
     "使用できる描画用２チャンネル整数16ビット型カラーフォーマットがありませんでした\n",
     Missing::Zero,
     D3DUSAGE_RENDERTARGET,
     {D3DFMT_G16R16, D3DFMT_A16B16G16R16, NONE}},
    {"描画用２チャンネル浮動小数点16ビット型カラーフォーマットは %s です",
     "使用できる描画用２チャンネル浮動小数点16ビット型カラーフォーマットがありませんでした\n",
     Missing::Zero,
     D3DUSAGE_RENDERTARGET,
     {D3DFMT_G16R16F, D3DFMT_A16B16G16R16F, D3DFMT_A32B32G32R32F, NONE}},
    {"描画用２チャンネル浮動小数点32ビット型カラーフォーマットは %s です",
     "使用できる描画用２チャンネル浮動小数点32ビット型カラーフォーマットがありませんでした\n",
     Missing::Zero,
     D3DUSAGE_RENDERTARGET,
     {D3DFMT_G32R32F, D3DFMT_A32B32G32R32F, D3DFMT_A16B16G16R16F, NONE}},
};

const char* const kDepthText = "Ｚバッファのフォーマットは %s です";
const char* const kDepthMissing = "使用できる Zバッファフォーマットが見つかりませんでした\n";
// 16-bit depth is preferred: D24X8 and D32 are reached only when the probe refuses D16. Depth has
// no row in kRows because it is probed with another usage and before the colour slots.
const D3DFORMAT kDepthCandidates[] = {D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D32};

// The render-target slots name X1R5G5B5 by its older name.
const char* SlotFormatName(int slot, D3DFORMAT format) {
  // Only the logged name changes; the slot still stores D3DFMT_X1R5G5B5, and slot 0 logs the same
  // format under its usual name.
  if ((slot == SLOT_TARGET16 || slot == SLOT_TARGET32) && format == D3DFMT_X1R5G5B5) return "D3DFMT_R5G5B5";
  return FormatName(format);
}

}  // namespace

int BackBufferPixelBytes(D3DFORMAT format) {
  // Whatever is not one of these three counts as 4 bytes, so the answer holds only for formats a
  // back buffer can have.
  return format == D3DFMT_R5G6B5 || format == D3DFMT_X1R5G5B5 || format == D3DFMT_A1R5G5B5 ? 2 : 4;
}

bool PitchHoldsRow(int pitch, int rowBytes) {
  // A rowBytes of 0 or less is refused whatever the pitch, and a negative pitch is below any
  // accepted rowBytes. For 640 pixels of 4 bytes, rowBytes is 2560: pitches of 2560 and 2816 pass,
  // 2048 does not.
  return rowBytes > 0 && pitch >= rowBytes;
}

const char* FormatName(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_R5G6B5:
      return "D3DFMT_R5G6B5";
    case D3DFMT_X1R5G5B5:
      return "D3DFMT_X1R5G5B5";
    case D3DFMT_A1R5G5B5:
      return "D3DFMT_A1R5G5B5";
    case D3DFMT_A4R4G4B4:
      return "D3DFMT_A4R4G4B4";
    case D3DFMT_X8R8G8B8:
      return "D3DFMT_X8R8G8B8";
    case D3DFMT_A8R8G8B8:
      return "D3DFMT_A8R8G8B8";
    case D3DFMT_A8B8G8R8:
      return "D3DFMT_A8B8G8R8";
    case D3DFMT_DXT1:
      return "D3DFMT_DXT1";
    case D3DFMT_DXT2:
      return "D3DFMT_DXT2";
    case D3DFMT_DXT3:
      return "D3DFMT_DXT3";
    case D3DFMT_DXT4:
      return "D3DFMT_DXT4";
    case D3DFMT_DXT5:
      return "D3DFMT_DXT5";
    case D3DFMT_A16B16G16R16:
      return "D3DFMT_A16B16G16R16";
    case D3DFMT_A16B16G16R16F:
      return "D3DFMT_A16B16G16R16F";
    case D3DFMT_A32B32G32R32F:
      return "D3DFMT_A32B32G32R32F";
    case D3DFMT_L8:
      return "D3DFMT_L8";
    case D3DFMT_A8L8:
      return "D3DFMT_A8L8";
    case D3DFMT_V8U8:
      return "D3DFMT_V8U8";
    case D3DFMT_L16:
      return "D3DFMT_L16";
    case D3DFMT_G16R16:
      return "D3DFMT_G16R16";
    case D3DFMT_R16F:
      return "D3DFMT_R16F";
    case D3DFMT_G16R16F:
      return "D3DFMT_G16R16F";
    case D3DFMT_R32F:
      return "D3DFMT_R32F";
    case D3DFMT_G32R32F:
      return "D3DFMT_G32R32F";
    case D3DFMT_D16:
      return "D3DFMT_D16";
    case D3DFMT_D24X8:
      return "D3DFMT_D24X8";
    case D3DFMT_D32:
      return "D3DFMT_D32";
    default:
      // The names go straight into %s texts, so a format added to a candidate list needs its own
      // case above.
      return nullptr;
  }
}

int FillTextureFormatTable(D3DFORMAT formats[FORMAT_SLOT_COUNT], D3DFORMAT backBufferFormat, int colorBits,
                           FormatProbe probe, void* context) {
  // A required slot that fails ends the function early; clearing first means the slots not reached
  // hold zero instead of what the caller's array held before.
  for (int slot = 0; slot < FORMAT_SLOT_COUNT; ++slot) formats[slot] = D3DFMT_UNKNOWN;

  formats[SLOT_DEPTH] = D3DFMT_UNKNOWN;
  for (D3DFORMAT candidate : kDepthCandidates) {
    if (probe(SLOT_DEPTH, D3DUSAGE_DEPTHSTENCIL, candidate, context)) {
      formats[SLOT_DEPTH] = candidate;
      break;
    }
  }
  // Without a depth format no colour slot is probed at all. LogWrite's return value is passed on
  // as the failure result.
  if (formats[SLOT_DEPTH] == D3DFMT_UNKNOWN) return LogWrite(kDepthMissing);
  LogWriteFormat(kDepthText, FormatName(formats[SLOT_DEPTH]));

  // 25 is the number of rows in kRows. Slots 25 and 26 are derived after the loop, and slot 27 is
  // already filled.
  for (int slot = 0; slot < 25; ++slot) {
    const SlotRow& row = kRows[slot];
    // A local copy, since slot 11 replaces its list below while kRows is constant.
    D3DFORMAT candidates[4] = {row.candidates[0], row.candidates[1], row.candidates[2], row.candidates[3]};
    if (slot == SLOT_TARGET16) {
      // The back buffer's own 16-bit layout goes first. An R5G6B5 back buffer gives R5G6B5,
      // X1R5G5B5, X8R8G8B8; any other, a 32-bit one included, puts X1R5G5B5 before R5G6B5.
      const bool backIs565 = backBufferFormat == D3DFMT_R5G6B5;
      candidates[0] = backIs565 ? D3DFMT_R5G6B5 : D3DFMT_X1R5G5B5;
      candidates[1] = backIs565 ? D3DFMT_X1R5G5B5 : D3DFMT_R5G6B5;
      candidates[2] = D3DFMT_X8R8G8B8;
      candidates[3] = NONE;
    }
    D3DFORMAT chosen = D3DFMT_UNKNOWN;
    for (D3DFORMAT candidate : candidates) {
      if (candidate == NONE) break;
      if (probe(slot, row.usage, candidate, context)) {
        chosen = candidate;
        break;
      }
    }

    // These rows are finished here whether accepted or not, because their text takes a whole
    // phrase for %s, not just a format name.
    if (row.missing == Missing::Dxt) {
      if (chosen != D3DFMT_UNKNOWN) {
        formats[slot] = chosen;
        // The longest phrase is 11 characters of name, a space, two kana (6 bytes in UTF-8) and
        // the terminator: 19 bytes. wsprintfA does not know the buffer's size, so longer names
        // would need a larger one.
        char text[32];
        wsprintfA(text, "%s です", FormatName(chosen));
        LogWriteFormat(row.chosenText, text);
      } else {
        // DXT1 borrows slot 4, DXT2 to DXT5 borrow slot 3. Both come earlier in this loop and are
        // required, so the borrowed value is never zero.
        formats[slot] = formats[slot == SLOT_DXT1 ? SLOT_ALPHA_TEST16 : SLOT_ALPHA32];
        LogWriteFormat(row.chosenText, "使えません");
      }
      continue;
    }
    if (chosen == D3DFMT_UNKNOWN) {
      // Each continue in this switch moves on to the next slot, past the shared assignment and log
      // line below it.
      switch (row.missing) {
        case Missing::Fails:
          // Reached for slots 0, 2, 3, 4 and 5; the slots after the failing one stay zero.
          return LogWrite(row.missingText);
        case Missing::Zero:
          formats[slot] = D3DFMT_UNKNOWN;
          LogWrite(row.missingText);
          continue;
        case Missing::CopySlot0:
          // Slot 0 is required and already filled, so slot 1 gets a real 16-bit format here, and
          // the 32-bit log line names that format.
          formats[slot] = formats[SLOT_COLOR16];
          LogWriteFormat(row.chosenText, FormatName(formats[SLOT_COLOR16]));
          continue;
        default:
          continue;
      }
    }
    formats[slot] = chosen;
    LogWriteFormat(row.chosenText, SlotFormatName(slot, chosen));
  }

  // These copies must follow the loop that fills their sources. Any colorBits other than 32 takes
  // the 16-bit slot, and a target slot left at zero makes the screen slot zero too.
  formats[SLOT_TARGET_SCREEN] = colorBits == 32 ? formats[SLOT_TARGET32] : formats[SLOT_TARGET16];
  formats[SLOT_ALPHA_TEST_SCREEN] = colorBits == 32 ? formats[SLOT_ALPHA_TEST32] : formats[SLOT_ALPHA_TEST16];
  return 0;
}

}  // namespace mirel
