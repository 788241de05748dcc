/*
 * Reads one file of an archive as a stream with its own position and end flag. Opening settles
 * where later reads take their bytes: a decoded buffer for compressed data, the image of a memory
 * archive, or a disk file private to the stream. An asynchronous read leaves a pending state, and
 * Complete, reached from reads, seeks, idle tests and close, applies the key and decodes once the
 * disk file is idle. Until then the stream, and for plain data the caller's destination, must stay
 * in place.
 */
#include "engine/file/archive_stream.h"

#include <algorithm>
#include <cstring>

#include "engine/core/memory.h"
#include "engine/file/block_decompress.h"
#include "engine/file/path_text.h"

namespace mirel {

namespace {

// Decodes the stored bytes of a compressed file; the block must come to
// exactly the entry's size.
bool Decode(ArchiveFileStream* stream, const uint8_t* stored) {
  return DecompressBlockChecked(stored, stream->entry.storedSize, stream->decoded, stream->entry.size) ==
         static_cast<int>(stream->entry.size);
}

// Finishes a pending read once the disk file is idle: 1 when nothing is
// pending any more, 0 while the read goes on.
int Complete(ArchiveFileStream* stream) {
  if (stream->pending == ARCHIVE_PENDING_NONE) return 1;
  if (!DiskFileIsIdle(stream->file)) return 0;
  const ArchiveRecord* archive = stream->archive;
  if (stream->pending == ARCHIVE_PENDING_COMPRESSED) {
    // The key comes off before decoding, since the block was compressed first. It starts at offset
    // 0 because the whole stored block was read.
    ApplyArchiveKey(stream->entry.storedSize, stream->compressed, ArchiveDataKeyPosition(archive, stream->entry, 0),
                    archive->key);
    // The open has already reported success, so a bad block can only be noted here;
    // ArchiveStreamRead then returns 0 bytes.
    if (!Decode(stream, stream->compressed)) stream->failed = 1;
    MemFree(stream->compressed);
    stream->compressed = nullptr;
    DiskFileClose(stream->file);
    stream->file = nullptr;
  } else {
    // The values saved when the read was posted are used, because stream->position has already
    // moved past these bytes.
    ApplyArchiveKey(stream->pendingLength, stream->pendingDestination,
                    ArchiveDataKeyPosition(archive, stream->entry, stream->pendingOffset), archive->key);
  }
  // Clearing the state keeps a later call from applying the key to the same bytes again.
  stream->pending = ARCHIVE_PENDING_NONE;
  return 1;
}

// Complete returns 0 only while a read is pending, and a pending read keeps its file open, so the
// wait has a file to work on.
void WaitComplete(ArchiveFileStream* stream) {
  while (!Complete(stream)) DiskFileWaitIdle(stream->file);
}

// The disk file goes first: closing it waits for a read still landing in
// the buffers.
void Release(ArchiveFileStream* stream) {
  if (stream->file) DiskFileClose(stream->file);
  MemFree(stream->decoded);
  MemFree(stream->compressed);
  // A cleared stream has size 0, so a read after this ends at once instead of reaching freed
  // buffers.
  memset(stream, 0, sizeof(*stream));
}

}  // namespace

int ArchiveStreamOpenEntry(ArchiveFileStream* stream, ArchiveRecord* archive, const uint8_t* entryBytes,
                           int asynchronous) {
  // Release on the error paths relies on unused pointers being null. The stream must not be open
  // already, or its file and buffers would be lost here.
  memset(stream, 0, sizeof(*stream));
  if (archive == nullptr || !archive->inUse || entryBytes == nullptr) return -1;
  stream->archive = archive;
  stream->entry = ArchiveEntryAt(archive, entryBytes);
  if (ArchiveEntryIsDirectory(stream->entry)) return -1;
  stream->asynchronous = asynchronous ? 1 : 0;
  const bool compressed = ArchiveEntryIsCompressed(stream->entry);

  // Plain data are read on demand through a disk file of the stream's own.
  if (!compressed) {
    // The file pointer stays null: reads copy straight from the image.
    if (archive->memoryMode) return 0;
    stream->file = DiskFileOpen(archive->path, 0, stream->asynchronous);
    return stream->file ? 0 : -1;
  }

  // Compressed data are decoded whole now.
  stream->decoded = static_cast<uint8_t*>(MEM_ALLOC(std::max<uint32_t>(stream->entry.size, 1)));
  if (stream->decoded == nullptr) {
    Release(stream);
    return -1;
  }
  uint64_t position = ArchiveDataPosition(archive, stream->entry);
  if (archive->memoryMode) {
    // The image was decoded in place when the archive was opened, so no key is applied here.
    if (!Decode(stream, archive->image + position)) {
      Release(stream);
      return -1;
    }
    return 0;
  }
  stream->compressed = static_cast<uint8_t*>(MEM_ALLOC(stream->entry.storedSize));
  if (stream->compressed == nullptr) {
    Release(stream);
    return -1;
  }
  if (stream->asynchronous) {
    // Read by a file access thread of its own; the key and the decoding run
    // when the read is complete, and the disk file is closed then.
    stream->file = DiskFileOpen(archive->path, 0, 1);
    if (stream->file == nullptr || DiskFileSeek(stream->file, static_cast<int64_t>(position), 0) != 0 ||
        DiskFileRead(stream->file, stream->compressed, stream->entry.storedSize, 1) != 1) {
      Release(stream);
      return -1;
    }
    stream->pending = ARCHIVE_PENDING_COMPRESSED;
    return 0;
  }
  // Opens run under the file-layer lock, so the archive's own disk file can
  // serve this one read; the stream then needs no system handle at all.
  if (DiskFileSeek(archive->file, static_cast<int64_t>(position), 0) != 0 ||
      DiskFileRead(archive->file, stream->compressed, stream->entry.storedSize, 1) != 1) {
    Release(stream);
    return -1;
  }
  ApplyArchiveKey(stream->entry.storedSize, stream->compressed, ArchiveDataKeyPosition(archive, stream->entry, 0),
                  archive->key);
  bool decoded = Decode(stream, stream->compressed);
  MemFree(stream->compressed);
  stream->compressed = nullptr;
  if (!decoded) {
    Release(stream);
    return -1;
  }
  return 0;
}

int ArchiveStreamOpen(ArchiveFileStream* stream, ArchiveRecord* archive, const char* innerPath, int asynchronous) {
  memset(stream, 0, sizeof(*stream));
  if (archive == nullptr || !archive->inUse) return -1;
  const uint8_t* entry = ArchiveFindEntry(archive, innerPath);
  if (entry == nullptr) return -1;
  return ArchiveStreamOpenEntry(stream, archive, entry, asynchronous);
}

size_t ArchiveStreamRead(ArchiveFileStream* stream, void* destination, size_t bytes) {
  // The stream has room for one pending read only, and whether a compressed file failed is not
  // known until its read is finished.
  WaitComplete(stream);
  if (stream->endFlag) return 0;
  // The end flag is set by a read that starts at the end, not by the one that reaches it: in a
  // 10-byte file a read of 10 returns 10 with the flag clear, and the next returns 0 and sets it.
  if (stream->failed || stream->position >= static_cast<int>(stream->entry.size)) {
    stream->endFlag = 1;
    return 0;
  }
  bytes = std::min<size_t>(bytes, stream->entry.size - static_cast<uint32_t>(stream->position));
  if (bytes == 0) return 0;
  const ArchiveRecord* archive = stream->archive;
  uint64_t data = ArchiveDataPosition(archive, stream->entry);
  if (stream->decoded != nullptr) {
    memcpy(destination, stream->decoded + stream->position, bytes);
  } else if (archive->memoryMode) {
    memcpy(destination, archive->image + data + stream->position, bytes);
  } else {
    int64_t where = static_cast<int64_t>(data) + stream->position;
    // Reads in sequence find the disk file already in place and skip the seek.
    if (DiskFileTell(stream->file) != where && DiskFileSeek(stream->file, where, 0) != 0) return 0;
    if (stream->asynchronous) {
      if (DiskFileRead(stream->file, destination, static_cast<uint32_t>(bytes), 1) != 1) return 0;
      // The count returned below is what was posted; the destination holds usable bytes only after
      // Complete has applied the key.
      stream->pending = ARCHIVE_PENDING_PLAIN;
      stream->pendingOffset = static_cast<uint64_t>(stream->position);
      stream->pendingDestination = static_cast<uint8_t*>(destination);
      stream->pendingLength = static_cast<uint32_t>(bytes);
    } else {
      // Asked for as single bytes, so a short read gives the count that arrived, and only those
      // get the key and move the position.
      int got = DiskFileRead(stream->file, destination, 1, static_cast<uint32_t>(bytes));
      if (got <= 0) return 0;
      bytes = static_cast<size_t>(got);
      ApplyArchiveKey(bytes, destination, ArchiveDataKeyPosition(archive, stream->entry, stream->position),
                      archive->key);
    }
  }
  stream->position += static_cast<int>(bytes);
  stream->endFlag = 0;
  return bytes;
}

int ArchiveStreamSeek(ArchiveFileStream* stream, int64_t offset, int origin) {
  WaitComplete(stream);
  int64_t target;
  switch (origin) {
    case FILE_SEEK_CURRENT:
      target = stream->position + offset;
      break;
    case FILE_SEEK_END:
      target = static_cast<int64_t>(stream->entry.size) + offset;
      break;
    default:
      target = offset;
      break;
  }
  // Clamped in 64 bits before narrowing: with size 100, offset -10 from the end gives 90 and +5
  // gives 100.
  stream->position = static_cast<int>(std::clamp<int64_t>(target, 0, stream->entry.size));
  stream->endFlag = 0;
  return 0;
}

int ArchiveStreamTell(ArchiveFileStream* stream) {
  return stream->position;
}

int ArchiveStreamAtEnd(ArchiveFileStream* stream) {
  return stream->endFlag ? -1 : 0;
}

int ArchiveStreamIsIdle(ArchiveFileStream* stream) {
  // Polling does the finishing work as well: the call that finds the disk idle runs the key and
  // decoding on the caller's thread. It answers 1 even when decoding failed.
  return Complete(stream);
}

int ArchiveStreamClose(ArchiveFileStream* stream) {
  // Without a file nothing can be pending. Waiting here also applies the key to a plain read still
  // under way, so the caller's buffer is complete after the close.
  if (stream->file) WaitComplete(stream);
  Release(stream);
  return 0;
}

}  // namespace mirel
