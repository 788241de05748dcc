// SaveScreenshot: the surface being drawn into, read back from the device and
// written as BMP or PNG by the image module's writers. The file is opened
// through the wide calls, so Japanese paths work under any system locale.
#include <windows.h>

#include <cstring>
#include <string>

#include "engine/core/pump.h"
#include "engine/core/wide_text.h"
#include "engine/core/game_text_doors.h"
#include "engine/core/engine_state.h"
#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/core/window.h"
#include "engine/graphics/device/device.h"
#include "engine/graphics/device/present.h"
#include "engine/graphics/loader_path.h"
#include "engine/graphics/device/texture_plan.h"
#include "engine/graphics/vertex_batch.h"
#include "engine/image/encode_image.h"
#include "include/mirel.h"

namespace mirel {

namespace {

// Saves the current draw surface to a picture file whose format follows the ending of the name.
// SaveScreenshot settles path and format first, sends the pending vertices, copies the surface
// into memory through ReadDrawSurface, and only then creates the file. The encoder passes its
// bytes to WriteToFile, which gets the open file handle as its context. Failures return -1, and a
// file that was begun but not completed is deleted.
constexpr const char* SCREENSHOT_CREATE_FAILED_FORMAT =
    "画面を保存するファイル %s を作成できませんでした ErrorCode %u\n";
constexpr const char* SCREENSHOT_WRITE_FAILED_FORMAT = "画面を保存するファイル %s への書き込みに失敗しました\n";

enum class ShotFormat { NONE, BMP, PNG };

// Compares the last four characters without regard to case, so "shot.PNG" gives PNG while
// "shot.jpeg" gives NONE. Shorter names leave early, because the pointer to the ending would lie
// before the string.
ShotFormat FormatOfName(const char* path) {
  const size_t length = std::strlen(path);
  if (length < 4) return ShotFormat::NONE;
  const char* ending = path + length - 4;
  if (lstrcmpiA(ending, ".bmp") == 0) return ShotFormat::BMP;
  if (lstrcmpiA(ending, ".png") == 0) return ShotFormat::PNG;
  return ShotFormat::NONE;
}

// A write that succeeds but stores fewer bytes than asked counts as a failure too.
bool WriteToFile(void* context, const void* data, size_t size) {
  DWORD written = 0;
  return WriteFile(static_cast<HANDLE>(context), data, static_cast<DWORD>(size), &written, nullptr) && written == size;
}

// The screen's pixels as X8R8G8B8 in `memory` (freed by the caller with MemFree).
bool ReadDrawSurface(BgrxPicture* picture, void** memory) {
  uint32_t* pixels = nullptr;
  int width = 0, height = 0;
  if (!DeviceReadScreen(&pixels, &width, &height)) return false;
  *picture = {reinterpret_cast<uint8_t*>(pixels), width, height, width * 4};
  *memory = pixels;
  return true;
}

}  // namespace

}  // namespace mirel

using namespace mirel;

int SaveScreenshot(const char* path) {
  if (!EngineStarted() || !DeviceReady() || path == nullptr) return -1;
  std::string enginePath;
  path = GamePathToEngine(path, &enginePath);
  if (path == nullptr) return -1;
  const ShotFormat kind = FormatOfName(path);
  if (kind == ShotFormat::NONE) return -1;
  char fullPath[MAX_PATH];
  if (!LoaderFullPath(path, fullPath, sizeof(fullPath))) return -1;
  wchar_t widePath[MAX_PATH];
  if (!EngineTextToWide(path, widePath, MAX_PATH)) return -1;
  if (MainWindowHandle() != nullptr) ActiveWait();
  if (!DeviceHardwareActive()) return -1;
  // Shapes still waiting in the vertex batch would be missing from the picture if they were not
  // sent before the read.
  FlushVertexBatch();

  BgrxPicture picture;
  void* memory = nullptr;
  if (!ReadDrawSurface(&picture, &memory)) return -1;
  // CREATE_ALWAYS empties an existing file, so this waits until the pixels are in hand: a failed
  // read leaves an older file untouched.
  HANDLE file = CreateFileW(widePath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    LogWriteFormat(SCREENSHOT_CREATE_FAILED_FORMAT, path, static_cast<unsigned>(GetLastError()));
    MemFree(memory);
    return -1;
  }
  const int result =
      kind == ShotFormat::BMP ? EncodeBmp(picture, WriteToFile, file) : EncodePng(picture, WriteToFile, file);
  // The file was opened without sharing, so its handle must be closed before DeleteFileW below can
  // remove it.
  CloseHandle(file);
  MemFree(memory);
  if (result != 0) {
    LogWriteFormat(SCREENSHOT_WRITE_FAILED_FORMAT, path);
    DeleteFileW(widePath);
    return -1;
  }
  return 0;
}
