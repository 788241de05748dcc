// MPEG-1/2 Audio Layer III frame headers and the scan of an MP3 file image:
// where the tags end, where the first audio frame starts, how many whole
// frames follow and so how many samples the file decodes to. Pure logic on a
// byte block; no Windows calls.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mirel {

struct Mp3FrameHeader {
  int mpeg1;     // 1 for MPEG-1, 0 for MPEG-2
  int kbps;      // bit rate of this frame
  int rate;      // samples per second
  int padding;   // the padding bit
  int channels;  // 1 or 2
  int hasCrc;    // a 16-bit check word follows the header
  int samples;   // 1152 (MPEG-1) or 576 (MPEG-2)
  int length;    // whole frame in bytes, header included
};

// Parses the 4 bytes at `p`. Returns 0 and fills `out` for a valid Layer III
// header (sync 0xFFF, bit rate index 1 to 14, sample-rate index 0 to 2), else -1.
int ParseMp3FrameHeader(const uint8_t* p, Mp3FrameHeader* out);

// Bytes of the ID3v2 tag at the start of the image (0 when there is none);
// may exceed `size` for a lying tag.
int64_t Mp3Id3v2Length(const uint8_t* data, size_t size);

// True when the frame at `frame` (of `available` bytes) is a Xing/Info or
// VBRI tag frame, which carries no sound.
bool IsMp3TagFrame(const uint8_t* frame, size_t available, const Mp3FrameHeader& header);

struct Mp3Layout {
  size_t firstFrame;     // offset of the first audio frame
  size_t dataEnd;        // offset just after the last whole audio frame
  int frameCount;        // whole audio frames from firstFrame to dataEnd
  int64_t totalSamples;  // frameCount × samples per frame
  Mp3FrameHeader first;  // header of the first audio frame
  bool tagFrameSkipped;  // a Xing/Info/VBRI frame stood before it
};

// Scans an MP3 file image. A sync is taken as a frame only when a valid
// header follows at its computed length (or the frame ends the audio
// exactly); counting stops at the first invalid or cut-off frame. Returns 0,
// or -1 when no audio frame is found.
int ScanMp3Frames(const uint8_t* data, size_t size, Mp3Layout* out);

}  // namespace mirel
