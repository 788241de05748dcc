/*
 * Registers a handle kind whose records own one open file, closed through the installed function
 * table when the record goes.
 */
#include "engine/file/file_handle_kind.h"

#include "engine/file/file_layer.h"

namespace mirel {

namespace {

int CloseHeldFile(HandleRecord* record) {
  auto* held = reinterpret_cast<FileHandleRecord*>(record);
  // A record without a file holds 0, so there is nothing to close.
  if (held->file != 0) FileFunctions().Close(held->file);
  held->file = 0;
  return 0;
}

}  // namespace

int FileHandleKindInit(void) {
  return HandleKindInitStandard(HANDLE_KIND_FILE, sizeof(FileHandleRecord), nullptr, CloseHeldFile);
}

int FileHandleKindTerminate(void) {
  return HandleKindTerminate(HANDLE_KIND_FILE);
}

}  // namespace mirel
