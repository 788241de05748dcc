// Font handles: the kind, CreateFontHandle with its face and character-set
// checks and leading correction, the other handle operations, the default
// font, RecreateAllFonts, and the start and end of the font subsystem.
#include <algorithm>
#include <cstring>
#include <string>

#include "engine/core/engine_config.h"
#include "engine/core/code_page_scheme.h"
#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/core/text_encoding.h"
#include "engine/core/screen_mode.h"
#include "engine/core/window.h"
#include "include/mirel.h"
#include "engine/file/async_loading.h"
#include "engine/font/font_files.h"
#include "engine/font/font_handle.h"
#include "engine/font/glyph_cache.h"
#include "engine/font/kerning.h"
#include "engine/graphics/device/device.h"
#include "engine/graphics/device/device_lifetime.h"

namespace mirel {

const BYTE kFontSystemCharsets[FONT_CHARSET_COUNT] = {DEFAULT_CHARSET, SHIFTJIS_CHARSET, HANGUL_CHARSET,
                                                      CHINESEBIG5_CHARSET, GB2312_CHARSET};

namespace {

constexpr const char* TEXT_FACE_FAILED = "指定のフォントの作成に失敗しました\n";
constexpr const char* TEXT_DEFAULT_FACE_FAILED = "フォントの作成に失敗しました\n";
constexpr const char* TEXT_NO_DC = "ＤＣの取得に失敗しました\n";
constexpr const char* TEXT_INIT_BEGIN = "フォントの初期化を行います\n";
constexpr const char* TEXT_INIT_END = "フォントの初期化は正常に終了しました\n";
constexpr const char* TEXT_SIZE_REFUSED = "フォントのサイズ %d は使えません（-1 か 1～%d）";
constexpr const char* TEXT_FACE_NOT_HELD = "フォント名にエンジンの文字コードで表せない文字があります\n";

// The font subsystem's state: the handle kind is set up; the default font.
struct FontState {
  // While false, LookupFont finds nothing and MakeFontHandle refuses to work.
  bool kindReady;
  int defaultFont;  // -1 before start-up
};

FontState gFonts = {.kindReady = false, .defaultFont = -1};

// CopyFace fills both buffers with the same limit, so their sizes must agree.
static_assert(CONFIG_FONT_FACE_BYTES == FONT_FACE_BYTES, "the default face fits a font's face");

// Cuts a long name at FONT_FACE_BYTES - 1 bytes. Null gives an empty face, which CreateFontRecord
// treats as no name.
void CopyFace(char* out, const char* face) {
  out[0] = 0;
  if (face != nullptr) lstrcpynA(out, face, FONT_FACE_BYTES);
}

// Sets both image handles to -1, meaning none, because a record can be released before
// CreateGlyphCache has run.
void OnCreateFont(HandleRecord* record) {
  auto* font = reinterpret_cast<FontRecord*>(record);
  font->cacheTexture = -1;
  font->edgeImage = -1;
}

int OnDeleteFont(HandleRecord* record) {
  auto* font = reinterpret_cast<FontRecord*>(record);
  ReleaseGlyphCache(font);
  // The system font goes before the share of its file, since giving up the last share may
  // unregister that file.
  if (font->systemFont) DeleteObject(font->systemFont);
  font->systemFont = nullptr;
  ReleaseFontFileShare(font->fontFile);
  font->fontFile = nullptr;
  return 0;
}

// Font files stay registered while fonts are deleted and made again.
struct FontFileHold {
  FontFileHold() { HoldFontFiles(); }
  // Each object undoes exactly one hold in its destructor, so a copy would release a hold it never
  // took.
  FontFileHold(const FontFileHold&) = delete;
  FontFileHold& operator=(const FontFileHold&) = delete;
  ~FontFileHold() { UnholdFontFiles(); }
};

struct FaceSearch {
  const char* face;
  bool found;
};

// Returning 0 ends the enumeration and 1 continues it. The comparison is exact, so a face written
// in another letter case counts as not listed.
int CALLBACK MatchFace(const LOGFONTA* font, const TEXTMETRICA*, DWORD, LPARAM context) {
  auto* search = reinterpret_cast<FaceSearch*>(context);
  if (font->lfFaceName[0] == '@') return 1;  // vertical variants
  if (std::strcmp(font->lfFaceName, search->face) == 0) {
    search->found = true;
    return 0;
  }
  return 1;
}

// The character-set index of the scheme in use; 0 (default) for one outside the table.
int CharsetIndexOfScheme() {
  const int scheme = ActiveCodePageScheme();
  return scheme >= 0 && scheme < FONT_CHARSET_COUNT ? scheme : 0;
}

// Whether the system lists the face for the engine's character set.
bool FaceInstalled(HDC dc, const char* face) {
  LOGFONTA query = {};
  query.lfCharSet = kFontSystemCharsets[CharsetIndexOfScheme()];
  lstrcpynA(query.lfFaceName, face, LF_FACESIZE);
  // Compares with the full name, not the copy cut to fit lfFaceName, so a name of LF_FACESIZE
  // bytes or more is reported as not installed.
  FaceSearch search = {face, false};
  EnumFontFamiliesExA(dc, &query, MatchFace, reinterpret_cast<LPARAM>(&search), 0);
  return search.found;
}

// The choices that differ between the attempts in CreateFontRecord; thickness stays the same for
// all of them.
struct SystemFontRequest {
  const char* face;  // null: no face at all
  BYTE charSet;
  int italic;
};

HFONT MakeSystemFont(const SystemFontRequest& r, int height, int thickness) {
  // Thickness 6 becomes weight 600, and anything above 10 is held at 1000, the top of the range
  // CreateFontA takes.
  const int weight = std::clamp(thickness * 100, 0, 1000);
  // A positive height asks for the cell height, internal leading included, which is why
  // CreateFontRecord measures the result and corrects it.
  return CreateFontA(height, 0, 0, 0, weight, r.italic ? TRUE : FALSE, FALSE, FALSE, r.charSet, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, FIXED_PITCH, r.face);
}

struct FontArguments {
  // Borrowed: the text must last until CreateFontRecord has copied it into the record.
  const char* face;
  int size, thickness, fontType, charSet, edgeSize, italic;
};

// CreateFontRecord: everything CreateFontHandle does once the handle exists.
int CreateFontRecord(FontRecord* font, FontArguments a) {
  // Noted before -1 is replaced below, because only a character set the caller left open is
  // subject to the installed check.
  const bool callerCharSet = a.charSet != -1;
  if (a.size < 1) a.size = FONT_DEFAULT_SIZE;
  if (a.thickness < 0) a.thickness = FONT_DEFAULT_THICKNESS;
  a.fontType = NormalizeFontType(a.fontType);
  if (a.edgeSize < 0) a.edgeSize = FONT_DEFAULT_EDGE_SIZE;
  a.edgeSize = std::min(a.edgeSize, FONT_MAX_EDGE_SIZE);
  // A width above 1 turns the edge on even if the type has none. A width of 1 does not, as that is
  // also the default for plain fonts.
  if (a.edgeSize > 1) a.fontType |= FONT_TYPE_EDGE;
  if (!callerCharSet) a.charSet = ActiveCodePageScheme();
  if (a.charSet < 0 || a.charSet >= FONT_CHARSET_COUNT) a.charSet = 0;
  a.italic = a.italic ? 1 : 0;
  // Has to come before FontOversampling, which derives the factor from the final type.
  if (GetColorBits() == 8) a.fontType = FontTypeWithoutAntialias(a.fontType);
  const int s = FontOversampling(a.fontType);
  // Widened to 64 bits so that a large size cannot overflow before the limit is tested. With a
  // factor of 4, size 16 asks for a height of 64.
  const int64_t requestHeight64 = static_cast<int64_t>(a.size) * s;
  if (requestHeight64 > 0x7FFFFF) return LogWrite(TEXT_FACE_FAILED);
  const int requestHeight = static_cast<int>(requestHeight64);

  font->useTexture = DeviceHardwareActive() && !Config().font.glyphCache.noTexture ? 1 : 0;
  // 32 needs an anti-aliased type, a texture and use16Bit off; each other combination gives 16,
  // also when no texture is used.
  font->textureBits =
      FontTypeIsAntialiased(a.fontType) && font->useTexture && !Config().font.glyphCache.use16Bit ? 32 : 16;

  HDC dc = CreateCompatibleDC(nullptr);
  if (dc == nullptr) return LogWrite(TEXT_NO_DC);
  const bool named = a.face != nullptr && a.face[0] != 0;
  // CreateFontA usually substitutes another font for an unknown name instead of failing, so a
  // missing face has to be detected by listing. The face is still requested afterwards, only with
  // the default character set.
  if (named && !callerCharSet && !FaceInstalled(dc, a.face)) a.charSet = 0;

  // The request and its fall-backs, tried in order.
  const BYTE charSet = kFontSystemCharsets[a.charSet];
  SystemFontRequest tries[3];
  if (named) {
    tries[0] = {a.face, charSet, a.italic};
    tries[1] = {a.face, DEFAULT_CHARSET, a.italic};
    tries[2] = {a.face, SHIFTJIS_CHARSET, a.italic};
  } else {
    // Without a name, italic is given up from the second try on, and the last try leaves the
    // choice of face to the system.
    tries[0] = {FONT_DEFAULT_FACE, charSet, a.italic};
    tries[1] = {FONT_DEFAULT_FACE, DEFAULT_CHARSET, 0};
    tries[2] = {nullptr, DEFAULT_CHARSET, 0};
  }
  HFONT system = nullptr;
  // Points to the try that succeeded, so that the leading correction asks for the same face,
  // character set and slant.
  const SystemFontRequest* made = nullptr;
  for (const SystemFontRequest& r : tries) {
    system = MakeSystemFont(r, requestHeight, a.thickness);
    if (system != nullptr) {
      made = &r;
      break;
    }
  }
  if (system == nullptr) {
    DeleteDC(dc);
    return LogWrite(named ? TEXT_FACE_FAILED : TEXT_DEFAULT_FACE_FAILED);
  }

  // Leading correction: the character body, without leading, is as high as asked.
  HGDIOBJ previous = SelectObject(dc, system);
  TEXTMETRICA first = {};
  GetTextMetricsA(dc, &first);
  TEXTMETRICA metrics = first;
  const int leading = first.tmInternalLeading + first.tmExternalLeading;
  int topOffset = 0;
  if (leading >= 1) {
    // If this second font cannot be made, the first stays in use with its leading and a topOffset
    // of 0.
    HFONT corrected =
        MakeSystemFont(*made, LeadingCorrectedHeight(requestHeight, leading, first.tmHeight), a.thickness);
    if (corrected != nullptr) {
      // Selected before the old font is deleted, because a GDI font must not be deleted while it
      // is selected into a device context.
      SelectObject(dc, corrected);
      DeleteObject(system);
      system = corrected;
      GetTextMetricsA(dc, &metrics);
      // Divided by the oversampling factor to give final pixels: heights of 64 and 76 with a
      // factor of 4 give an offset of 3.
      topOffset = (metrics.tmHeight - first.tmHeight) / s;
    }
  }
  // Needs the final font still selected in dc, so it comes before the old object is put back.
  ReadKerningPairs(font, dc);
  SelectObject(dc, previous);
  DeleteDC(dc);

  // Keeps the name as requested, even when a fall-back was used or no face was named, so that
  // making the font again repeats the same request.
  CopyFace(font->faceName, a.face);
  // From here on the record owns the system font, and the failure exit below leaves its deletion
  // to OnDeleteFont.
  font->systemFont = system;
  font->size = a.size;
  font->thickness = a.thickness;
  font->fontType = a.fontType;
  font->edgeSize = a.edgeSize;
  font->italic = a.italic;
  font->topOffset = topOffset;
  // Uses the metrics read after the correction. The edge width adds to the cell only when the type
  // has an edge.
  const GlyphCellSize cell =
      ComputeGlyphCellSize(metrics.tmMaxCharWidth, metrics.tmHeight, s, FontTypeHasEdge(a.fontType) ? a.edgeSize : 0);
  font->cellWidth = cell.width;
  font->cellHeight = cell.height;
  // Receives nothing but the record, so the type, size and cell fields are filled in beforehand.
  if (CreateGlyphCache(font) != 0) return -1;
  font->charSet = a.charSet;
  // Taken after the last exit on failure. It is null when the face comes from no loaded file, and
  // OnDeleteFont gives it back.
  font->fontFile = TakeFontFileOfFace(font->faceName);
  return 0;
}

bool IsFontValue(int handle) {
  // Negative values are refused before the kind bits are read, since -1 has all bits set.
  return handle >= 0 && ((handle & HANDLE_KIND_MASK) >> HANDLE_KIND_SHIFT) == HANDLE_KIND_FONT;
}

// The glyph textures are image handles: they went with the old device's
// textures, and every font is made again with new ones.
void MakeFontsAgain(const DeviceRebuild&) {
  RecreateAllFonts();
}

// Passing the present default handle makes the font again under the same value; -1 asks for a new
// one.
int MakeDefaultFont(int handle) {
  const DefaultFontParams& d = Config().font.defaultFont;
  return MakeFontHandle(d.face, d.size, d.thickness, d.fontType, d.charSet, d.edgeSize, d.italic, handle);
}

}  // namespace

namespace {

// ---- Queued creation: the system font and the glyph textures are made by a
// step the loading thread hands to the main thread ----

struct FontFinishCall {
  // Must stay the first member: FinishFontCreation casts the pointer to it back to the whole
  // struct.
  MainThreadCall call;
  int handle;
  FontArguments arguments;
};

// The loading state has to end first, because LookupFont returns null for a handle that is still
// loading. On failure the handle, which the caller already holds, is released and stops being
// valid.
int FinishFontCreation(MainThreadCall* call) {
  auto* c = reinterpret_cast<FontFinishCall*>(call);
  HandleAsyncEnd(c->handle);
  FontRecord* font = LookupFont(c->handle);
  if (font == nullptr || CreateFontRecord(font, c->arguments) != 0) {
    HandleRelease(c->handle);
    return -1;
  }
  return 0;
}

// Reads the values in the order MakeFontHandle packs them: handle, face, then six integers. A
// change to one side needs the same change to the other.
void RunFontCreation(AsyncRequest* request) {
  ParamCursor in = AsyncRequestCursor(request);
  FontFinishCall c = {};
  c.call.function = FinishFontCreation;
  c.handle = UnpackInt(&in);
  FontArguments& a = c.arguments;
  a.face = UnpackText(&in);
  a.size = UnpackInt(&in);
  a.thickness = UnpackInt(&in);
  a.fontType = UnpackInt(&in);
  a.charSet = UnpackInt(&in);
  a.edgeSize = UnpackInt(&in);
  a.italic = UnpackInt(&in);
  // The call record is a local and its face text comes from the request, so both must last until
  // the main thread has finished the step.
  CallOnMainThread(&c.call);
}

}  // namespace

FontRecord* LookupFont(int handle) {
  HandleRecord* record = HandleLookupOfKind(handle, HANDLE_KIND_FONT);
  if (!gFonts.kindReady) return nullptr;
  if (record == nullptr || HandleIsLoading(handle)) return nullptr;
  return reinterpret_cast<FontRecord*>(record);
}

int FontSizeOf(int handle) {
  const FontRecord* font = LookupFont(handle);
  return font ? font->size : -1;
}

// Each output may be null and is then skipped. A face longer than the buffer is cut to faceBytes -
// 1 bytes.
int FontParamsOf(int handle, char* face, int faceBytes, int* size, int* thickness) {
  const FontRecord* font = LookupFont(handle);
  if (font == nullptr) return -1;
  if (face != nullptr && faceBytes > 0) lstrcpynA(face, font->faceName, faceBytes);
  if (size) *size = font->size;
  if (thickness) *thickness = font->thickness;
  return 0;
}

int FontHandleIsLive(int handle) {
  return LookupFont(handle) != nullptr ? 1 : 0;
}

int SetGlyphSpacing(int spacing, int handle) {
  FontRecord* font = LookupFont(handle);
  if (font == nullptr) return -1;
  font->glyphSpacing = spacing;
  return 0;
}

int DefaultFont(void) {
  return gFonts.defaultFont;
}

// Stores the parameters in the configuration first, so a call before StartFonts takes effect when
// the default font is made there.
int SetDefaultFontParams(const char* face, int size, int thickness) {
  DefaultFontParams& d = Config().font.defaultFont;
  CopyFace(d.face, face);
  d.size = size == -1 ? FONT_DEFAULT_SIZE : size;
  d.thickness = thickness == -1 ? FONT_DEFAULT_THICKNESS : thickness;
  if (!gFonts.kindReady) return 0;
  const FontRecord* font = LookupFont(gFonts.defaultFont);
  // Nothing to do if the present font already matches, which also keeps its rendered glyphs. A
  // configured charSet of -1 accepts whatever set the font ended up with.
  if (font != nullptr && std::strcmp(font->faceName, d.face) == 0 && font->size == d.size &&
      font->thickness == d.thickness && font->fontType == d.fontType && font->edgeSize == d.edgeSize &&
      font->italic == d.italic && (d.charSet == -1 || font->charSet == d.charSet))
    return 0;
  gFonts.defaultFont = MakeDefaultFont(font != nullptr ? gFonts.defaultFont : -1);
  return gFonts.defaultFont == -1 ? -1 : 0;
}

// Works in two passes, because deleting and making fonts changes the slots: the first copies the
// parameters of every font, the second makes each one again from its copy.
int RecreateAllFonts(void) {
  if (!gFonts.kindReady) return 0;
  // Needed besides the hold in MakeFontHandle, because here the font is deleted before that
  // function is entered. A file whose own handle is gone may live on this font's share alone.
  FontFileHold hold;
  HandleManager& kind = HandleKindManager(HANDLE_KIND_FONT);
  struct Saved {
    int handle;
    char face[FONT_FACE_BYTES];
    int size, thickness, fontType, charSet, edgeSize, italic, spacing;
    int* notify;
  };
  auto* saved = static_cast<Saved*>(MEM_ALLOC(sizeof(Saved) * static_cast<size_t>(kind.maximum)));
  if (saved == nullptr) return -1;
  int count = 0;
  for (int i = 0; i < kind.maximum && count < kind.maximum; ++i) {
    HandleRecord* record = kind.slots ? kind.slots[i] : nullptr;
    if (record == nullptr) continue;
    const auto* font = reinterpret_cast<const FontRecord*>(record);
    Saved& s = saved[count++];
    s.handle = record->handle;
    // Copied, not pointed to, since the record no longer exists when MakeFontHandle reads the
    // name.
    std::memcpy(s.face, font->faceName, sizeof(s.face));
    s.size = font->size;
    s.thickness = font->thickness;
    s.fontType = font->fontType;
    s.charSet = font->charSet;
    s.edgeSize = font->edgeSize;
    s.italic = font->italic;
    s.spacing = font->glyphSpacing;
    s.notify = record->deleteNotify;
  }
  int result = 0;
  for (int i = 0; i < count; ++i) {
    const Saved& s = saved[i];
    // The value lives on: its owner is not told of a deletion.
    HandleSetDeleteNotify(s.handle, nullptr);
    DeleteFontHandle(s.handle);
    const int made = MakeFontHandle(s.face, s.size, s.thickness, s.fontType, s.charSet, s.edgeSize, s.italic, s.handle);
    if (made == -1) {
      // The notice withheld before the deletion is given by hand now that the value is really
      // dead. The remaining fonts are still made, and the result reports the failure.
      if (s.notify) *s.notify = -1;
      if (s.handle == gFonts.defaultFont) gFonts.defaultFont = -1;
      result = -1;
      continue;
    }
    SetGlyphSpacing(s.spacing, made);
    if (s.notify) HandleSetDeleteNotify(made, s.notify);
  }
  MemFree(saved);
  return result;
}

// Set 0 names no scheme of its own, so such a font follows the active one.
int FontTextScheme(const FontRecord* font) {
  return font->charSet > 0 && font->charSet < FONT_CHARSET_COUNT ? font->charSet : ActiveCodePageScheme();
}

unsigned FontTextCodePage(const FontRecord* font) {
  return CodePageOfScheme(FontTextScheme(font));
}

// Makes the font at once, or with asynchronous loading queues the work and returns the handle
// early; LookupFont gives null for it until the work is done. A failure found later therefore does
// not show in the return value.
int MakeFontHandle(const char* face, int size, int thickness, int fontType, int charSet, int edgeSize, int italic,
                   int handle) {
  // A handle given is deleted first: its file stays loaded for the new font.
  FontFileHold hold;
  if (!gFonts.kindReady || MainWindowDestroyed()) return -1;
  // Larger sizes find no room for their glyph cache; far larger ones are
  // quietly made one pixel high by the system.
  if (size != FONT_DEFAULT && (size < 1 || size > MAX_FONT_SIZE))
    return LogWriteFormat(TEXT_SIZE_REFUSED, size, MAX_FONT_SIZE);
  int requested = -1;
  // A value that is not of the font kind is ignored and a new handle is made. A font value is
  // requested again even if its font is already gone.
  if (handle != -1 && IsFontValue(handle)) {
    if (HandleLookup(handle) != nullptr) DeleteFontHandle(handle);
    requested = handle;
  }
  const int created = HandleCreate(HANDLE_KIND_FONT, requested);
  if (created == -1) return -1;
  if (AsyncLoadingEnabled()) {
    AsyncRequest* request = MakeAsyncRequest(RunFontCreation, [&](ParamPacker* p) {
      PackInt(p, created);
      PackText(p, face);
      for (int value : {size, thickness, fontType, charSet, edgeSize, italic}) PackInt(p, value);
    });
    if (request == nullptr) {
      HandleRelease(created);
      return -1;
    }
    QueueAsyncRequest(request, &created, 1);
    return created;
  }
  FontRecord* font = LookupFont(created);
  if (font == nullptr ||
      CreateFontRecord(font, FontArguments{face, size, thickness, fontType, charSet, edgeSize, italic}) != 0) {
    HandleRelease(created);
    return -1;
  }
  return created;
}

bool FontsReady(void) {
  return gFonts.kindReady && !MainWindowDestroyed();
}

int StartFonts(void) {
  // A repeated call skips the set-up but still releases every font and makes the default one anew.
  if (!gFonts.kindReady) {
    if (HandleKindInitStandard(HANDLE_KIND_FONT, sizeof(FontRecord), OnCreateFont, OnDeleteFont) != 0) return -1;
    if (StartFontFiles() != 0) return -1;
    // Set before the default font is made, because MakeFontHandle refuses to work without it.
    gFonts.kindReady = true;
  }
  LogWrite(TEXT_INIT_BEGIN);
  HandleReleaseAll(HANDLE_KIND_FONT, nullptr);
  // A default font that cannot be made leaves -1 here, and start-up still succeeds.
  gFonts.defaultFont = MakeDefaultFont(-1);
  LogWrite(TEXT_INIT_END);
  // No release step is registered, since RecreateAllFonts itself deletes the old fonts when it
  // makes them again.
  SetDeviceResourceOwner(DEVICE_OWNER_FONT_GLYPHS,
                         {.releaseBeforeReset = nullptr, .makeAgainAfterReset = MakeFontsAgain});
  return 0;
}

int EndFonts(void) {
  if (!gFonts.kindReady) return 0;
  // Comes first, so that a device rebuild no longer calls RecreateAllFonts during the teardown.
  ClearDeviceResourceOwner(DEVICE_OWNER_FONT_GLYPHS);
  LogWrite(TEXT_INIT_BEGIN);
  HandleReleaseAll(HANDLE_KIND_FONT, nullptr);
  LogWrite(TEXT_INIT_END);
  HandleKindTerminate(HANDLE_KIND_FONT);
  // Must follow the release of the fonts: OnDeleteFont still gives shares back, and EndFontFiles
  // frees the files whatever shares remain.
  EndFontFiles();
  gFonts.kindReady = false;
  gFonts.defaultFont = -1;
  return 0;
}

}  // namespace mirel

using namespace mirel;

// Converts the face from the game's encoding to engine text and leaves the rest to MakeFontHandle.
// A null face stays null and selects the default face.
int CreateFontHandle(const char* face, int size, int thickness, int fontType, int charSet, int edgeSize, int italic,
                     int handle) {
  if (!FontsReady()) return -1;
  std::string engineFace;
  if (face != nullptr && !GameTextToEngine(face, &engineFace, true)) return LogWrite(TEXT_FACE_NOT_HELD);
  return MakeFontHandle(face != nullptr ? engineFace.c_str() : nullptr, size, thickness, fontType, charSet, edgeSize,
                        italic, handle);
}

// Uses the plain handle lookup, because LookupFont would hide a font that is still loading.
int DeleteFontHandle(int handle) {
  // A font still being made may be deleted: its creation is withdrawn or waited for.
  if (HandleLookupOfKind(handle, HANDLE_KIND_FONT) == nullptr || !gFonts.kindReady) return -1;
  return HandleRelease(handle);
}
