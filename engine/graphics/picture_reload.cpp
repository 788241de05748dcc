// Every handle made from one load of a file shares its RestoreSource and its
// texture set: a single picture, the cells of LoadImageDivided, the handles
// derived from either. The new picture goes into that set when it has the
// old size or when no handle shows the whole picture (cells keep their
// rectangles); otherwise the handles move to a new set of the new size, the
// whole-picture handles growing or shrinking with it.
#include "engine/graphics/picture_reload.h"

#include <cstring>
#include <vector>

#include "engine/core/log.h"
#include "engine/file/hot_reload.h"
#include "engine/graphics/picture_handles.h"
#include "engine/image/image_load.h"

namespace mirel {

namespace {

const char* const TEXT_PICTURE_RELOADED = "画像ファイル %s を読み込み直しました";
const char* const TEXT_PICTURE_UNREADABLE = "変更された画像ファイル %s を読み込めないため、以前の画像のままにします";
const char* const TEXT_PICTURE_TOO_SMALL =
    "変更された画像ファイル %s (%d x %d) は分割や派生の範囲に足りないため、以前の画像のままにします";

bool FromFile(const ImageHandleRecord* image) {
  const RestoreSource* source = image->restore;
  return source != nullptr && source->keptPicture == nullptr && source->fileName != nullptr &&
         image->textures != nullptr && !image->textures->request.renderTarget;
}

struct SourceHandles {
  RestoreSource* source;
  std::vector<int> handles;
};

struct Collect {
  const char* path;
  std::vector<SourceHandles> sources;
};

void CollectHandle(ImageHandleRecord* image, void* context) {
  auto& c = *static_cast<Collect*>(context);
  if (!FromFile(image) || std::strcmp(image->restore->fileName, c.path) != 0) return;
  for (SourceHandles& s : c.sources) {
    if (s.source == image->restore) {
      s.handles.push_back(image->header.handle);
      return;
    }
  }
  c.sources.push_back({image->restore, {image->header.handle}});
}

bool ShowsWholeSet(const ImageHandleRecord* image) {
  return image->setX == 0 && image->setY == 0 && image->sourceX == 0 && image->sourceY == 0 &&
         image->width == image->textures->width && image->height == image->textures->height;
}

// The new picture into the handles of one source. 0, or -1 after a log line.
int ReloadSource(const char* path, const std::vector<int>& handles, const ImageBuffer* picture,
                 const ImageBuffer* alpha) {
  const ImageHandleRecord* first = LookupImage(handles[0]);
  if (first == nullptr) return -1;
  const SharedTextureSet* set = first->textures;
  const bool sameSize = set->width == picture->width && set->height == picture->height;
  if (!sameSize) {
    std::vector<PictureRect> rects;
    bool anyWhole = false;
    for (int handle : handles) {
      const ImageHandleRecord* image = LookupImage(handle);
      const bool whole = image->textures == set && ShowsWholeSet(image);
      anyWhole = anyWhole || whole;
      if (whole) {
        rects.push_back({0, 0, picture->width, picture->height});
        continue;
      }
      if (image->sourceX + image->width > picture->width || image->sourceY + image->height > picture->height) {
        LogWriteFormat(TEXT_PICTURE_TOO_SMALL, path, picture->width, picture->height);
        return -1;
      }
      rects.push_back({image->sourceX, image->sourceY, image->width, image->height});
    }
    if (anyWhole && MoveToNewTextureSet(handles.data(), rects.data(), static_cast<int>(handles.size()), picture->width,
                                        picture->height) != 0)
      return -1;
  }
  for (int handle : handles) {
    const ImageHandleRecord* image = LookupImage(handle);
    if (image != nullptr) TransferImageToHandle(handle, picture, alpha, image->sourceX, image->sourceY, 1);
  }
  return 0;
}

struct NoteCall {
  void (*note)(const char* fullPath);
};

void NoteFilesOfPictures(void (*note)(const char* fullPath)) {
  NoteCall call = {note};
  ForEachImageHandle(
      [](ImageHandleRecord* image, void* context) {
        if (FromFile(image)) static_cast<NoteCall*>(context)->note(image->restore->fileName);
      },
      &call);
}

int ReloadPictures(const char* fullPath) {
  ReloadPicturesFromFile(fullPath);
  return 0;
}

}  // namespace

int ReloadPicturesFromFile(const char* fullPath) {
  Collect c = {fullPath, {}};
  ForEachImageHandle(CollectHandle, &c);
  for (const SourceHandles& s : c.sources) {
    ImageBuffer picture = {}, alpha = {};
    const int loaded = LoadImageWithAlpha(fullPath, nullptr, 0, 0, nullptr, 0, ALPHA_SOURCE_COMPANION_FILE, &picture,
                                          &alpha, s.source->mirror);
    if (loaded < 0) {
      LogWriteFormat(TEXT_PICTURE_UNREADABLE, fullPath);
    } else if (ReloadSource(fullPath, s.handles, &picture, loaded == 0 ? &alpha : nullptr) == 0) {
      LogWriteFormat(TEXT_PICTURE_RELOADED, fullPath);
    }
    ReleaseImageBuffer(&picture);
    ReleaseImageBuffer(&alpha);
  }
  return 0;
}

void RegisterPictureReloading(void) {
  SetHotReloadOwner(HOT_RELOAD_PICTURES, {.listFiles = NoteFilesOfPictures, .reload = ReloadPictures});
}

void WithdrawPictureReloading(void) {
  SetHotReloadOwner(HOT_RELOAD_PICTURES, {.listFiles = nullptr, .reload = nullptr});
}

}  // namespace mirel
