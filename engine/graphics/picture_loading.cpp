// Loading pictures into image handles, cutting sprite sheets, the colour
// key, remembering each handle's source, and refilling every texture from
// those sources after the device was made again.
#include <windows.h>

#include <cstring>
#include <string>

#include "engine/core/game_text_doors.h"
#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/core/screen_mode.h"
#include "include/mirel.h"
#include "engine/file/async_loading.h"
#include "engine/file/file_layer.h"
#include "engine/file/hot_reload.h"
#include "engine/graphics/device/test_hooks.h"
#include "engine/graphics/picture_handles.h"
#include "engine/graphics/picture_loading.h"
#include "engine/graphics/loader_path.h"
#include "engine/image/image_load.h"

namespace mirel {

namespace {

// Refusals of the loaders (LogWriteFormat ends the line itself).
constexpr const char* DIVIDED_LAYOUT_FORMAT =
    "LoadImageDivided の分割の指定が正しくありません 数:%d 横:%d 縦:%d 幅:%d 高さ:%d";
constexpr const char* DIVIDED_TOO_LARGE_FORMAT = "画像 %s (%d x %d) は %d x %d 個の %d x %d の分割に足りません";

bool FileExists(const char* path) {
  FileHandle file = FileFunctions().Open ? FileFunctions().Open(path, 0, 1, 0) : 0;
  if (file == 0) return false;
  FileFunctions().Close(file);
  return true;
}

// Struct and name share one allocation, the name directly after the struct, so a single MemFree of
// the source frees both. The length includes the final zero.
RestoreSource* MakeFileSource(const char* fullPath, int mirror) {
  const size_t length = std::strlen(fullPath) + 1;
  auto* source = static_cast<RestoreSource*>(MEM_ALLOC_ZERO(sizeof(RestoreSource) + length));
  if (source == nullptr) {
    LogWrite("転送する画像ファイルのファイル名を保存するメモリ領域の確保に失敗しました\n");
    return nullptr;
  }
  source->fileName = reinterpret_cast<char*>(source + 1);
  std::memcpy(source->fileName, fullPath, length);
  source->mirror = mirror;
  source->refCount = 1;
  return source;
}

// A copy of the picture, pixels included, in one allocation per buffer.
ImageBuffer* CopyPicture(const ImageBuffer* picture) {
  const int64_t bytes = ImageDataSize(picture);
  if (bytes < 0) return nullptr;
  auto* copy = static_cast<ImageBuffer*>(MEM_ALLOC_ZERO(sizeof(ImageBuffer)));
  if (copy == nullptr) return nullptr;
  *copy = *picture;
  // The assignment above copied the caller's pixel pointer; the copy needs pixels of its own, or
  // both would free the same block. At least 1 byte is asked for, so an empty picture is not
  // mistaken for a failed allocation.
  copy->pixels = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(bytes > 0 ? bytes : 1)));
  if (copy->pixels == nullptr) {
    MemFree(copy);
    return nullptr;
  }
  std::memcpy(copy->pixels, picture->pixels, static_cast<size_t>(bytes));
  return copy;
}

void FreePictureCopy(ImageBuffer* copy) {
  if (copy == nullptr) return;
  MemFree(copy->pixels);
  MemFree(copy);
}

}  // namespace

namespace {

// Decodes the picture and its alpha companion; logs why when it cannot.
// Safe on a loading thread: it only reads files.
int DecodeForHandle(const char* path, const char* fullPath, int mirror, ImageBuffer* picture, ImageBuffer* alpha) {
  // Below 0 means failure, 0 a picture with an alpha companion, above 0 a picture alone; callers
  // pass the alpha on only for 0.
  const int loaded =
      LoadImageWithAlpha(path, nullptr, 0, 0, nullptr, 0, ALPHA_SOURCE_COMPANION_FILE, picture, alpha, mirror);
  if (loaded < 0) {
    if (!FileExists(path)) {
      LogWriteFormat("画像ファイル %s がありません", fullPath);
    } else {
      // No movie player: a file no picture decoder accepts fails here.
      LogWriteFormat("右記のグラフィックファイルのロードに失敗しました：%s ", fullPath);
    }
  }
  return loaded;
}

// The same for a sheet that LoadImageDivided cuts.
int DecodeSheet(const char* fullPath, int mirror, ImageBuffer* picture, ImageBuffer* alpha) {
  const int loaded =
      LoadImageWithAlpha(fullPath, nullptr, 0, 0, nullptr, 0, ALPHA_SOURCE_COMPANION_FILE, picture, alpha, mirror);
  if (loaded < 0) LogWriteFormat("画像ファイル %s のロードに失敗しました", fullPath);
  return loaded;
}

// Main thread: the decoded picture into the handle's textures, and where to
// find it again after the device is made anew. Deletes the handle on failure.
int AttachPicture(const PictureConfig& settings, int handle, const char* fullPath, int mirror,
                  const ImageBuffer* picture, const ImageBuffer* alpha) {
  int result = CreateImageFromBuffer(settings, handle, picture, alpha);
  if (result == 0) {
    // Looked up only now, because building the draw pieces may have moved the record.
    ImageHandleRecord* image = LookupImage(handle);
    image->restore = MakeFileSource(fullPath, mirror);
    if (image->restore == nullptr) result = -1;
  }
  if (result == 0) HotReloadNoteFile(fullPath);
  if (result != 0 && LookupImage(handle)) HandleRelease(handle);
  return result;
}

struct DividedLayout {
  int count, columns, rows, cellWidth, cellHeight;
};

// Main thread: cuts the decoded sheet into the cell handles. On failure every
// cell is deleted and its entry set to -1.
int CutDivided(const PictureConfig& settings, const char* fullPath, int mirror, const ImageBuffer* picture,
               const ImageBuffer* alpha, const DividedLayout& l, int* handles) {
  // Multiplied in 64 bits, because columns times cell width can pass the int range. 4 columns of
  // 64 need a sheet at least 256 wide; a wider one is accepted and the rest stays unused.
  if (static_cast<int64_t>(l.columns) * l.cellWidth > picture->width ||
      static_cast<int64_t>(l.rows) * l.cellHeight > picture->height) {
    LogWriteFormat(DIVIDED_TOO_LARGE_FORMAT, fullPath, picture->width, picture->height, l.columns, l.rows, l.cellWidth,
                   l.cellHeight);
    for (int i = 0; i < l.count; ++i) {
      if (handles[i] != -1 && LookupImage(handles[i])) HandleRelease(handles[i]);
      handles[i] = -1;
    }
    return -1;
  }
  // A temporary handle takes the whole sheet, and the cells are then derived from it. One upload
  // serves them all, since they share its texture set.
  int base = HandleCreate(HANDLE_KIND_IMAGE, -1);
  auto deleteAll = [&]() {
    for (int i = 0; i < l.count; ++i) {
      if (handles[i] != -1 && LookupImage(handles[i])) HandleRelease(handles[i]);
      handles[i] = -1;
    }
    if (base != -1 && LookupImage(base)) HandleRelease(base);
    return -1;
  };
  if (base == -1) return deleteAll();
  if (CreateImageFromBuffer(settings, base, picture, alpha) != 0) {
    base = -1;  // CreateImageFromBuffer deleted it
    return deleteAll();
  }
  int i = 0;
  for (int row = 0, y = 0; i < l.count && row < l.rows; ++row, y += l.cellHeight) {
    // A mirrored sheet has its first column at the right edge: 4 columns of 64 start at x 192 and
    // step by -64. The product stays in range because the sheet's width was checked above.
    int x = mirror ? l.cellWidth * (l.columns - 1) : 0;
    const int step = mirror ? -l.cellWidth : l.cellWidth;
    for (int column = 0; i < l.count && column < l.columns; ++column, x += step) {
      if (DeriveIntoHandle(handles[i], x, y, l.cellWidth, l.cellHeight, base) != 0) {
        LogWrite("グラフィックの分割に失敗しました in LoadImageDivided\n");
        return deleteAll();
      }
      i++;
    }
  }
  // Cells the rows and columns do not reach stay without a picture: refuse.
  if (i < l.count) {
    LogWrite("グラフィックの分割に失敗しました in LoadImageDivided\n");
    return deleteAll();
  }
  RestoreSource* source = MakeFileSource(fullPath, mirror);
  if (source == nullptr) return deleteAll();
  // MakeFileSource starts at one reference, which is cell 0's; the others add one each, so 12
  // cells end at 12.
  for (int k = 0; k < l.count; ++k) {
    LookupImage(handles[k])->restore = source;
    if (k > 0) source->refCount++;
  }
  // Dropping the base leaves the textures alive through the cells: with 12 cells the set's count
  // falls from 13 to 12.
  HandleRelease(base);
  HotReloadNoteFile(fullPath);
  return 0;
}

// ---- Queued loads: decoding on a loading thread, the rest on the main thread ----

struct ImageFinishCall {
  // Has to stay the first member: FinishImageLoad gets a MainThreadCall pointer and casts it back
  // to the whole struct.
  MainThreadCall call;
  PictureConfig settings;
  const char* fullPath;
  int mirror;
  int loaded;
  ImageBuffer* picture;
  ImageBuffer* alpha;
  int handle;                   // single picture
  const DividedLayout* layout;  // divided: the cells follow
  int* cells;                   // the request's own copy, which the cut may overwrite
};

// Main-thread half of a queued load. It ends the loading state of the handles, then joins the path
// of a direct load in AttachPicture or CutDivided; after a failed decode it releases the handles
// instead.
int FinishImageLoad(MainThreadCall* call) {
  auto* c = reinterpret_cast<ImageFinishCall*>(call);
  const ImageBuffer* alpha = c->loaded == 0 ? c->alpha : nullptr;
  if (c->layout == nullptr) {
    // Must come first: LookupImage answers null for a loading handle, so AttachPicture could not
    // find it.
    HandleAsyncEnd(c->handle);
    if (c->loaded < 0) {
      HandleRelease(c->handle);
      return -1;
    }
    return AttachPicture(c->settings, c->handle, c->fullPath, c->mirror, c->picture, alpha);
  }
  for (int i = 0; i < c->layout->count; ++i) HandleAsyncEnd(c->cells[i]);
  if (c->loaded < 0) {
    for (int i = 0; i < c->layout->count; ++i) HandleRelease(c->cells[i]);
    return -1;
  }
  return CutDivided(c->settings, c->fullPath, c->mirror, c->picture, alpha, *c->layout, c->cells);
}

// Runs on the loading thread: decodes there, then hands the result to FinishImageLoad. The values
// must be read in the order in which PackImageCommon and the two loaders packed them.
void RunImageLoad(AsyncRequest* request, bool divided) {
  ParamCursor in = AsyncRequestCursor(request);
  int bytes = 0;
  const void* settings = UnpackParam(&in, PARAM_BLOCK, &bytes);
  ImageFinishCall c = {};
  c.call.function = FinishImageLoad;
  c.fullPath = UnpackText(&in);
  c.mirror = UnpackInt(&in);
  DividedLayout layout = {};
  if (divided) {
    layout.count = UnpackInt(&in);
    layout.columns = UnpackInt(&in);
    layout.rows = UnpackInt(&in);
    layout.cellWidth = UnpackInt(&in);
    layout.cellHeight = UnpackInt(&in);
    int cellBytes = 0;
    // A failed cut writes its -1 entries into this copy, not into the array given to
    // LoadImageDivided.
    c.cells = static_cast<int*>(const_cast<void*>(UnpackParam(&in, PARAM_BLOCK, &cellBytes)));
    c.layout = &layout;
  } else {
    c.handle = UnpackInt(&in);
  }
  if (settings != nullptr && bytes == sizeof(c.settings)) std::memcpy(&c.settings, settings, sizeof(c.settings));
  ImageBuffer picture = {}, alpha = {};
  c.picture = &picture;
  c.alpha = &alpha;
  if (divided) {
    c.loaded = DecodeSheet(c.fullPath, c.mirror, &picture, &alpha);
  } else {
    // The full path serves as both arguments: the load may run after the current folder has
    // changed, so a relative path could name another file.
    c.loaded = DecodeForHandle(c.fullPath, c.fullPath, c.mirror, &picture, &alpha);
  }
  // The call struct, the layout and both pictures live on this stack, so CallOnMainThread must not
  // return before FinishImageLoad has run. Only then may the buffers be released.
  CallOnMainThread(&c.call);
  ReleaseImageBuffer(&picture);
  ReleaseImageBuffer(&alpha);
}

void RunSingleImageLoad(AsyncRequest* request) {
  RunImageLoad(request, false);
}

void RunDividedImageLoad(AsyncRequest* request) {
  RunImageLoad(request, true);
}

// Common head of both requests: settings, full path, mirror. RunImageLoad reads the same three
// first, so a change here needs the same change there. The settings travel by value, so a later
// SetTransparentColor does not alter a waiting load.
void PackImageCommon(ParamPacker* p, const PictureConfig& settings, const char* fullPath, int mirror) {
  PackParam(p, PARAM_BLOCK, &settings, sizeof(settings));
  PackText(p, fullPath);
  PackInt(p, mirror);
}

}  // namespace

// For pictures without a file behind them. The pixels are copied, so the caller may free its own
// once this returns, and a rebuilt device is refilled from the copy.
int CreateImageHandleFromBuffer(const ImageBuffer* picture, const ImageBuffer* alphaPicture) {
  if (picture == nullptr) return -1;
  const int handle = HandleCreate(HANDLE_KIND_IMAGE, -1);
  if (handle == -1) return -1;
  if (CreateImageFromBuffer(PictureCreateSettings(), handle, picture, alphaPicture) != 0) {
    if (LookupImage(handle)) HandleRelease(handle);
    return -1;
  }
  auto* source = static_cast<RestoreSource*>(MEM_ALLOC_ZERO(sizeof(RestoreSource)));
  if (source) {
    source->keptPicture = CopyPicture(picture);
    source->keptAlpha = alphaPicture ? CopyPicture(alphaPicture) : nullptr;
    source->refCount = 1;
  }
  // A missing alpha copy counts as a failure only when there was an alpha picture. The source is
  // not yet attached to the handle, so it is freed here by hand before the handle is released.
  if (source == nullptr || source->keptPicture == nullptr || (alphaPicture && source->keptAlpha == nullptr)) {
    LogWrite("転送する基本イメージを保存するメモリ領域の確保に失敗しました\n");
    if (source) {
      FreePictureCopy(source->keptPicture);
      FreePictureCopy(source->keptAlpha);
      MemFree(source);
    }
    HandleRelease(handle);
    return -1;
  }
  LookupImage(handle)->restore = source;
  return handle;
}

namespace {

// Keeps the last decoded file, so handles from one file that follow each other, such as the cells
// of a sheet, share a single decode.
struct ReloadState {
  const RestoreSource* last;  // whose pictures are decoded now
  char lastName[MAX_PATH];
  int lastMirror;
  bool haveDecoded;
  bool decodedOk;
  ImageBuffer picture, alpha;
  bool haveAlpha;
};

void DropDecoded(ReloadState& s) {
  if (s.haveDecoded) {
    ReleaseImageBuffer(&s.picture);
    ReleaseImageBuffer(&s.alpha);
  }
  s.haveDecoded = false;
  s.decodedOk = false;
  s.haveAlpha = false;
  s.lastName[0] = 0;
}

void ReloadOne(ImageHandleRecord* image, void* context) {
  auto& s = *static_cast<ReloadState*>(context);
  const RestoreSource* source = image->restore;
  if (source == nullptr || image->textures == nullptr) return;
  const int handle = image->header.handle;
  // Record copies: TransferImageToHandle looks the handle up again.
  const int sourceX = image->sourceX, sourceY = image->sourceY;
  if (source->keptPicture) {
    TransferImageToHandle(handle, source->keptPicture, source->keptAlpha, sourceX, sourceY, 1);
    return;
  }
  if (source->fileName == nullptr) return;
  // Compared by name and mirror, not by source pointer, so separate loads of the same file also
  // share the decode when their handles follow each other.
  const bool same = s.haveDecoded && s.lastMirror == source->mirror && std::strcmp(s.lastName, source->fileName) == 0;
  if (!same) {
    DropDecoded(s);
    const int loaded = LoadImageWithAlpha(source->fileName, nullptr, 0, 0, nullptr, 0, ALPHA_SOURCE_COMPANION_FILE,
                                          &s.picture, &s.alpha, source->mirror);
    // Set even for a failed decode: 20 cells in a row whose file is gone are thus tried and logged
    // once, not 20 times.
    s.haveDecoded = true;
    s.decodedOk = loaded >= 0;
    s.haveAlpha = loaded == 0;
    lstrcpynA(s.lastName, source->fileName, sizeof(s.lastName));
    s.lastMirror = source->mirror;
    if (!s.decodedOk) LogWriteFormat("ファイル:%s がロードできませんでした", source->fileName);
  }
  if (!s.decodedOk) return;
  TransferImageToHandle(handle, &s.picture, s.haveAlpha ? &s.alpha : nullptr, sourceX, sourceY, 1);
}

}  // namespace

// Expects the textures to exist again, as RecreateImageTextures leaves them. A handle whose file
// cannot be decoded is passed over, and the result is 0 even then.
int ReloadAllImages(void) {
  LogWrite("グラフィックを復帰します\n");
  ReloadState state = {};
  ForEachImageHandle(ReloadOne, &state);
  DropDecoded(state);
  LogWrite("グラフィックの復帰が完了しました\n");
  return 0;
}

int RunImageRestore(void) {
  int (*routine)(void) = TestHooks().restorePictures;
  return routine ? routine() : ReloadAllImages();
}

}  // namespace mirel

using namespace mirel;

int SetTransparentColor(int r, int g, int b) {
  if (GetColorBits() == 8) return 0;
  // Packed as 0xRRGGBB from the low 8 bits of each value: (255, 128, 0) gives 0xFF8000, and 256
  // counts as 0. Texture sets already made keep the keyColor stored in them.
  PictureCreateSettings().transparentColor = static_cast<uint32_t>((r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF));
  return 0;
}

// Pictures are always held in textures in this engine (there is no software
// renderer to draw other pictures), whatever notTexture says.
int LoadImageHandle(const char* path, int notTexture) {
  (void)notTexture;
  std::string enginePath;
  path = GamePathToEngine(path, &enginePath);
  if (path == nullptr) return -1;
  const PictureConfig settings = PictureCreateSettings();
  const int mirror = 0;
  char fullPath[MAX_PATH];
  if (!LoaderFullPath(path, fullPath, sizeof(fullPath))) return -1;
  const int handle = HandleCreate(HANDLE_KIND_IMAGE, -1);
  if (handle == -1) return -1;
  if (AsyncLoadingEnabled()) {
    AsyncRequest* request = MakeAsyncRequest(RunSingleImageLoad, [&](ParamPacker* p) {
      PackImageCommon(p, settings, fullPath, mirror);
      PackInt(p, handle);
    });
    if (request == nullptr) {
      HandleRelease(handle);
      return -1;
    }
    // The number is returned before the picture exists. Until FinishImageLoad has run, LookupImage
    // refuses it, and a decode that fails later shows by the handle being deleted, not by this
    // return value.
    QueueAsyncRequest(request, &handle, 1);
    return handle;
  }

  ImageBuffer picture = {}, alpha = {};
  const int loaded = DecodeForHandle(path, fullPath, mirror, &picture, &alpha);
  if (loaded < 0) {
    HandleRelease(handle);
    return -1;
  }
  const int result = AttachPicture(settings, handle, fullPath, mirror, &picture, loaded == 0 ? &alpha : nullptr);
  ReleaseImageBuffer(&picture);
  ReleaseImageBuffer(&alpha);
  return result == 0 ? handle : -1;
}

int LoadImageDivided(const char* path, int count, int columns, int rows, int cellWidth, int cellHeight, int* handles,
                     int notTexture) {
  (void)notTexture;
  // Filled with -1 before a check can fail, so the caller finds no stale numbers after an early
  // return; deleteCells also relies on it to skip cells that were never made.
  if (handles != nullptr)
    for (int i = 0; i < count; ++i) handles[i] = -1;
  // The count may be smaller than columns times rows, for a sheet whose last row is not full, but
  // not larger: 10 cells in 4 x 3 pass, 13 do not.
  if (handles == nullptr || count < 1 || columns < 1 || rows < 1 || cellWidth < 1 || cellHeight < 1 ||
      count > static_cast<int64_t>(columns) * rows) {
    LogWriteFormat(DIVIDED_LAYOUT_FORMAT, count, columns, rows, cellWidth, cellHeight);
    return -1;
  }
  std::string enginePath;
  path = GamePathToEngine(path, &enginePath);
  if (path == nullptr) return -1;
  char fullPath[MAX_PATH];
  if (!LoaderFullPath(path, fullPath, sizeof(fullPath))) return -1;
  const PictureConfig settings = PictureCreateSettings();
  const int mirror = 0;
  const DividedLayout layout = {count, columns, rows, cellWidth, cellHeight};
  auto deleteCells = [&]() {
    for (int i = 0; i < count; ++i) {
      if (handles[i] != -1) HandleRelease(handles[i]);
      handles[i] = -1;
    }
    return -1;
  };
  for (int i = 0; i < count; ++i) {
    handles[i] = HandleCreate(HANDLE_KIND_IMAGE, -1);
    if (handles[i] == -1) return deleteCells();
  }

  if (AsyncLoadingEnabled()) {
    // The cell list travels inside the request as one block. A list beyond PARAM_MAX_BYTES gets no
    // request and takes the same exit as a failed one, deleting the cells.
    const int64_t cellBytes = static_cast<int64_t>(sizeof(int)) * count;
    AsyncRequest* request =
        cellBytes > PARAM_MAX_BYTES ? nullptr : MakeAsyncRequest(RunDividedImageLoad, [&](ParamPacker* p) {
          PackImageCommon(p, settings, fullPath, mirror);
          PackInt(p, count);
          PackInt(p, columns);
          PackInt(p, rows);
          PackInt(p, cellWidth);
          PackInt(p, cellHeight);
          PackParam(p, PARAM_BLOCK, handles, static_cast<int>(cellBytes));
        });
    if (request == nullptr) return deleteCells();
    QueueAsyncRequest(request, handles, count);
    return 0;
  }

  ImageBuffer picture = {}, alpha = {};
  const int loaded = DecodeSheet(fullPath, mirror, &picture, &alpha);
  if (loaded < 0) return deleteCells();
  // CutDivided works on the caller's own array here, so after a failure its entries are already
  // -1.
  const int result = CutDivided(settings, fullPath, mirror, &picture, loaded == 0 ? &alpha : nullptr, layout, handles);
  ReleaseImageBuffer(&picture);
  ReleaseImageBuffer(&alpha);
  return result;
}
