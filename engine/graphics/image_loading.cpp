// Loading pictures into image handles, cutting sprite sheets, the colour
// key, remembering each handle's source, and refilling every texture from
// those sources after the device was made again.
#include <windows.h>

#include <cstring>

#include "core/log.h"
#include "core/memory.h"
#include "core/screen_mode.h"
#include "engine.h"
#include "file/file_layer.h"
#include "file/path_resolve.h"
#include "graphics/graphics_device.h"
#include "graphics/image_handle.h"
#include "image/image_load.h"

namespace {

// The routine RunImageRestore calls after a device rebuild. It is never null:
// SetImageRestoreHandler puts ReloadAllImages back when it is given null.
int (*gRestoreRoutine)(void) = ReloadAllImages;

// The file layer's resolution keeps the path engine text (code page 932); the
// system's narrow call would go through the system code page and lose the
// Japanese characters of the folder under other locales.
void FullPath(const char* path, char* out, DWORD size) {
  // A failed or empty resolution falls back to the path as given, cut to size - 1 characters, so
  // out holds a terminated string either way.
  if (ResolveFullPath(path, out, nullptr, static_cast<int>(size)) != 0 || out[0] == 0)
    lstrcpynA(out, path, static_cast<int>(size));
}

bool FileExists(const char* path) {
  // An unset Open function counts as a missing file, the same as the handle 0 of a failed open.
  FileHandle file = gFileFunctions.Open ? gFileFunctions.Open(path, 0, 1, 0) : 0;
  if (file == 0) return false;
  gFileFunctions.Close(file);
  return true;
}

// The structure and the name share one block, so a single MemFree releases both. The length counts
// the terminator: "a.png" takes 6 bytes behind the structure. Zeroed memory leaves keptPicture
// null, which is how ReloadOne tells a file source from a kept picture.
RestoreSource* MakeFileSource(const char* fullPath, int mirror) {
  const size_t length = std::strlen(fullPath) + 1;
  auto* source = static_cast<RestoreSource*>(MemAllocZero(sizeof(RestoreSource) + length, __FILE__, __LINE__));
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
  auto* copy = static_cast<ImageBuffer*>(MemAllocZero(sizeof(ImageBuffer), __FILE__, __LINE__));
  if (copy == nullptr) return nullptr;
  *copy = *picture;
  // The structure copy above still points at the caller's pixels, so the pointer is replaced
  // before anything can free the copy. An empty picture asks for 1 byte, so that null here means
  // only a failed allocation.
  copy->pixels = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(bytes > 0 ? bytes : 1), __FILE__, __LINE__));
  if (copy->pixels == nullptr) {
    MemFree(copy);
    return nullptr;
  }
  std::memcpy(copy->pixels, picture->pixels, static_cast<size_t>(bytes));
  return copy;
}

// Takes null, so that clean-up can pass both copies without knowing which of them was made.
void FreePictureCopy(ImageBuffer* copy) {
  if (copy == nullptr) return;
  MemFree(copy->pixels);
  MemFree(copy);
}

}  // namespace

int SetTransparentColor(int r, int g, int b) {
  if (GetColorBits() == 8) return 0;
  // Packed as 0xRRGGBB from the low byte of each part: (255, 0, 255) gives 0xFF00FF, and 256 wraps
  // to 0. In 8-bit colour the old key stays and the call still succeeds.
  gImageCreateSettings.transparentColor = static_cast<uint32_t>((r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF));
  return 0;
}

// Pictures are always held in textures in this engine (there is no software
// renderer to draw other pictures), whatever notTexture says.
int LoadImageHandle(const char* path, int notTexture) {
  (void)notTexture;
  if (path == nullptr) return -1;
  const ImageCreateSettings settings = gImageCreateSettings;
  const int mirror = 0;
  // The handle exists before the file is read, so each failure from here on has to release it.
  const int handle = HandleCreate(HANDLE_KIND_IMAGE, -1);
  if (handle == -1) return -1;

  char fullPath[MAX_PATH];
  FullPath(path, fullPath, sizeof(fullPath));
  ImageBuffer picture = {}, alpha = {};
  const int loaded =
      LoadImageWithAlpha(path, nullptr, 0, 0, nullptr, 0, ALPHA_SOURCE_COMPANION_FILE, &picture, &alpha, mirror);
  // Negative means the load failed, 0 that an alpha picture came with the colours, and a positive
  // result that there is no alpha to pass on.
  if (loaded < 0) {
    if (!FileExists(path)) {
      LogWriteFormat("画像ファイル %s がありません", fullPath);
    } else {
      // No movie player: a file no picture decoder accepts fails here.
      LogWriteFormat("右記のグラフィックファイルのロードに失敗しました：%s \n", fullPath);
    }
    HandleRelease(handle);
    return -1;
  }
  const ImageBuffer* alphaPicture = loaded == 0 ? &alpha : nullptr;
  int result = CreateImageFromBuffer(settings, handle, &picture, alphaPicture);
  if (result == 0) {
    ImageHandleRecord* image = LookupImage(handle);
    image->restore = MakeFileSource(fullPath, mirror);
    if (image->restore == nullptr) result = -1;
  }
  ReleaseImageBuffer(&picture);
  ReleaseImageBuffer(&alpha);
  if (result != 0) {
    // The handle may be gone already, since CreateImageFromBuffer deletes it when it fails; after
    // a failed MakeFileSource it is still there.
    if (LookupImage(handle)) HandleRelease(handle);
    return -1;
  }
  return handle;
}

// All or nothing: once the arguments are accepted, a failure leaves -1 in each of the count
// entries. Cells are taken row by row: 6 cells of 32 x 32 in 4 columns and 2 rows start at x 0,
// 32, 64, 96 with y 0, then x 0, 32 with y 32. Grid places beyond count are ignored.
int LoadImageDivided(const char* path, int count, int columns, int rows, int cellWidth, int cellHeight, int* handles,
                     int notTexture) {
  (void)notTexture;
  if (count < 1 || handles == nullptr || path == nullptr) return -1;
  const ImageCreateSettings settings = gImageCreateSettings;
  const int mirror = 0;
  // The caller's array may hold anything; -1 marks the entries deleteAll must leave alone.
  for (int i = 0; i < count; ++i) handles[i] = -1;
  int base = -1;
  auto deleteAll = [&]() {
    for (int i = 0; i < count; ++i) {
      if (handles[i] != -1 && LookupImage(handles[i])) HandleRelease(handles[i]);
      handles[i] = -1;
    }
    if (base != -1 && LookupImage(base)) HandleRelease(base);
    return -1;
  };
  for (int i = 0; i < count; ++i) {
    handles[i] = HandleCreate(HANDLE_KIND_IMAGE, -1);
    if (handles[i] == -1) return deleteAll();
  }
  base = HandleCreate(HANDLE_KIND_IMAGE, -1);
  if (base == -1) return deleteAll();

  char fullPath[MAX_PATH];
  FullPath(path, fullPath, sizeof(fullPath));
  ImageBuffer picture = {}, alpha = {};
  const int loaded =
      LoadImageWithAlpha(path, nullptr, 0, 0, nullptr, 0, ALPHA_SOURCE_COMPANION_FILE, &picture, &alpha, mirror);
  if (loaded < 0) {
    LogWriteFormat("画像ファイル %s のロードに失敗しました", fullPath);
    return deleteAll();
  }
  int result = CreateImageFromBuffer(settings, base, &picture, loaded == 0 ? &alpha : nullptr);
  ReleaseImageBuffer(&picture);
  ReleaseImageBuffer(&alpha);
  if (result != 0) {
    base = -1;  // CreateImageFromBuffer deleted it
    return deleteAll();
  }

  int i = 0;
  for (int row = 0, y = 0; i < count && row < rows; ++row, y += cellHeight) {
    int x = mirror ? cellWidth * (columns - 1) : 0;
    const int step = mirror ? -cellWidth : cellWidth;
    for (int column = 0; i < count && column < columns; ++column, x += step) {
      if (DeriveIntoHandle(handles[i], x, y, cellWidth, cellHeight, base) != 0) {
        LogWrite("グラフィックの分割に失敗しました in LoadImageDivided\n");
        return deleteAll();
      }
      i++;
    }
  }
  // Cells the rows and columns do not reach stay without a picture: refuse.
  if (i < count) {
    LogWrite("グラフィックの分割に失敗しました in LoadImageDivided\n");
    return deleteAll();
  }

  // Made only after every cell is cut, so no record refers to it yet if this fails.
  RestoreSource* source = MakeFileSource(fullPath, mirror);
  if (source == nullptr) return deleteAll();
  for (int k = 0; k < count; ++k) {
    ImageHandleRecord* image = LookupImage(handles[k]);
    image->restore = source;
    // All cells share one source, and its count ends equal to the number of cells: the first uses
    // the 1 set by MakeFileSource, the others add one each.
    if (k > 0) source->refCount++;
  }
  // The whole sheet was needed only to cut the cells from, and the caller never gets its handle.
  HandleRelease(base);
  return 0;
}

// There is no file to read again after a device loss, so the source keeps its own copies of the
// pixels and the alpha. The caller's buffers are not released here.
int CreateImageHandleFromBuffer(const ImageBuffer* picture, const ImageBuffer* alphaPicture) {
  if (picture == nullptr) return -1;
  const int handle = HandleCreate(HANDLE_KIND_IMAGE, -1);
  if (handle == -1) return -1;
  if (CreateImageFromBuffer(gImageCreateSettings, handle, picture, alphaPicture) != 0) {
    if (LookupImage(handle)) HandleRelease(handle);
    return -1;
  }
  auto* source = static_cast<RestoreSource*>(MemAllocZero(sizeof(RestoreSource), __FILE__, __LINE__));
  if (source) {
    source->keptPicture = CopyPicture(picture);
    source->keptAlpha = alphaPicture ? CopyPicture(alphaPicture) : nullptr;
    source->refCount = 1;
  }
  // A missing alpha copy fails the call too; otherwise a later reload would bring the picture back
  // without its alpha.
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
  // Attached last, so the clean-up above can free the source itself before it releases the handle.
  LookupImage(handle)->restore = source;
  return handle;
}

namespace {

// Carries the last decoded file from one handle to the next, so that the cells of a sheet decode
// it once.
struct ReloadState {
  const RestoreSource* last;  // whose pictures are decoded now
  char lastName[MAX_PATH];
  int lastMirror;
  bool haveDecoded;
  // False with haveDecoded set means the file was tried and failed; its other handles then skip it
  // without another attempt or log line.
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

// Only the latest file is remembered, so handles visited in the order A, A, B, A decode three
// times.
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
  // Names are compared, not source pointers, so separate loads of one file match as well. Names
  // come from MAX_PATH buffers and fit lastName uncut; a cut name would never match.
  const bool same = s.haveDecoded && s.lastMirror == source->mirror && std::strcmp(s.lastName, source->fileName) == 0;
  if (!same) {
    DropDecoded(s);
    const int loaded = LoadImageWithAlpha(source->fileName, nullptr, 0, 0, nullptr, 0, ALPHA_SOURCE_COMPANION_FILE,
                                          &s.picture, &s.alpha, source->mirror);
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

int ReloadAllImages(void) {
  LogWrite("グラフィックを復帰します\n");
  ReloadState state = {};
  ForEachImageHandle(ReloadOne, &state);
  // Releases the buffers of the last file, which no later handle has replaced.
  DropDecoded(state);
  LogWrite("グラフィックの復帰が完了しました\n");
  return 0;
}

int SetImageRestoreHandler(int (*routine)(void)) {
  // The given routine replaces the reload rather than adding to it, so it must refill the textures
  // itself.
  gRestoreRoutine = routine ? routine : ReloadAllImages;
  return 0;
}

int RunImageRestore(void) {
  return gRestoreRoutine();
}
