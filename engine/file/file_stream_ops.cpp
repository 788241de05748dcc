// Decoders reading a file through the installed file function table.
#include <climits>

#include "engine/file/file_layer.h"
#include "engine/file/streams.h"

namespace mirel {

namespace {

FileHandle AsFile(void* stream) {
  return FileHandleOfStream(stream);
}

int FileStreamGetPosition(void* stream) {
  return FileFunctions().GetPosition(AsFile(stream));
}

int FileStreamSetPosition(void* stream, int offset, int origin) {
  return FileFunctions().SetPosition(AsFile(stream), offset, origin);
}

size_t FileStreamReadBlocks(void* destination, size_t blockSize, size_t count, void* stream) {
  // A file holds less than 2 GiB, so a count above 32 bits is cut to what
  // could be there anyway.
  if (blockSize == 0 || blockSize > UINT32_MAX) return 0;
  if (count > UINT32_MAX) count = UINT32_MAX;
  int blocks = FileFunctions().ReadBlocks(destination, static_cast<uint32_t>(blockSize), static_cast<uint32_t>(count),
                                          AsFile(stream));
  return blocks < 0 ? 0 : static_cast<size_t>(blocks);
}

int FileStreamAtEnd(void* stream) {
  return FileFunctions().AtEnd(AsFile(stream));
}

int FileStreamIsIdle(void* stream) {
  return FileFunctions().IsIdle(AsFile(stream));
}

int FileStreamRelease(void* stream) {
  return FileFunctions().Close(AsFile(stream));
}

}  // namespace

const StreamOps FileStreamOps = {FileStreamGetPosition, FileStreamSetPosition, FileStreamReadBlocks,
                                 FileStreamAtEnd,       FileStreamIsIdle,      FileStreamRelease};

}  // namespace mirel
