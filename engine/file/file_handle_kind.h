// The file handle kind "ファイル": each handle holds one open file and closes
// it when the handle is deleted. Set up with the main window at start-up and
// terminated (closing what is left) with it at shut-down.
#pragma once

#include <cstdint>

#include "engine/core/handles.h"
#include "engine/file/file_types.h"

namespace mirel {

struct FileHandleRecord {
  HandleRecord header;
  FileHandle file;  // 0 when none
  int64_t size;     // bytes, taken when a data file is opened (OpenDataFile)
};

int FileHandleKindInit(void);
int FileHandleKindTerminate(void);

}  // namespace mirel
