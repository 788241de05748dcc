// Reading one file inside an archive.
//
// A compressed file is read and decoded whole when it is opened, so its reads
// and seeks are memory copies and it holds no system handle afterwards. A
// plain file is read on demand through the stream's own disk file on the
// archive (so files of one archive can be read from different threads), or
// copied from the image of a memory archive. Opening uses the archive's own
// disk file, so opens of one archive must not run at the same time: the file
// layer opens under its lock.
// With the asynchronous flag the disk reads are posted to the stream's file
// access thread and finished (key, decoding) by whichever operation comes
// next; ArchiveStreamIsIdle tells when the destination is ready.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/file/archive_reader.h"

namespace mirel {

enum ArchivePending : int {
  ARCHIVE_PENDING_NONE = 0,
  ARCHIVE_PENDING_COMPRESSED = 1,  // the stored data of a compressed file is being read
  ARCHIVE_PENDING_PLAIN = 2,       // a read of plain data is under way
};

struct ArchiveFileStream {
  ArchiveRecord* archive;
  ArchiveEntry entry;
  uint8_t* decoded;     // a compressed file's data, filled at open
  uint8_t* compressed;  // its stored bytes while an asynchronous read is pending
  DiskFile* file;       // own disk file on the archive (plain data, or a pending read)
  int endFlag;
  int position;
  int asynchronous;
  int pending;
  uint64_t pendingOffset;  // offset inside the file's data of a pending plain read
  uint8_t* pendingDestination;
  uint32_t pendingLength;
  int failed;  // the stored data did not decode: reads give nothing
};

// 0, or -1 when the path names no file of the archive or it cannot be read.
int ArchiveStreamOpen(ArchiveFileStream* stream, ArchiveRecord* archive, const char* innerPath, int asynchronous);
// The same for an entry found by walking the archive.
int ArchiveStreamOpenEntry(ArchiveFileStream* stream, ArchiveRecord* archive, const uint8_t* entry, int asynchronous);
// Bytes read (at most what is left).
size_t ArchiveStreamRead(ArchiveFileStream* stream, void* destination, size_t bytes);
// Origin 1 adds the position, 2 the size, any other takes the offset as it
// is; clamped to the file. 0.
int ArchiveStreamSeek(ArchiveFileStream* stream, int64_t offset, int origin);
int ArchiveStreamTell(ArchiveFileStream* stream);
int ArchiveStreamAtEnd(ArchiveFileStream* stream);   // -1 at the end, else 0
int ArchiveStreamIsIdle(ArchiveFileStream* stream);  // 1 when nothing is pending
int ArchiveStreamClose(ArchiveFileStream* stream);

}  // namespace mirel
