// MP3 frame scanning. Frame lengths and sample counts follow ISO/IEC 11172-3
// (MPEG-1) and 13818-3 (MPEG-2, lower sample rates) for Layer III.
#include "engine/sound/mp3_frames.h"

#include <cstring>
#include <initializer_list>

namespace mirel {

namespace {

const int kKbpsMpeg1[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
const int kKbpsMpeg2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
const int kRateMpeg1[3] = {44100, 48000, 32000};
const int kRateMpeg2[3] = {22050, 24000, 16000};

constexpr size_t ID3V1_SIZE = 128;

bool HeaderAt(const uint8_t* data, size_t end, size_t offset, Mp3FrameHeader* header) {
  return offset <= end && end - offset >= 4 && ParseMp3FrameHeader(data + offset, header) == 0;
}

// A sync counts as a frame when the frame fits and is followed by another
// valid header or ends the audio exactly: a stray 0xFF 0xFx pair in a tag or
// in junk before the music is not taken for the start of the sound.
bool ConfirmedFrameAt(const uint8_t* data, size_t end, size_t offset, Mp3FrameHeader* header) {
  if (!HeaderAt(data, end, offset, header)) return false;
  if (static_cast<size_t>(header->length) > end - offset) return false;
  size_t next = offset + header->length;
  Mp3FrameHeader following;
  return next == end || HeaderAt(data, end, next, &following);
}

}  // namespace

int ParseMp3FrameHeader(const uint8_t* p, Mp3FrameHeader* out) {
  if (p[0] != 0xFF || p[1] < 0xF0) return -1;
  int mpeg1 = (p[1] >> 3) & 1;
  int layer = (p[1] >> 1) & 3;
  int bitrateIndex = p[2] >> 4;
  int rateIndex = (p[2] >> 2) & 3;
  if (layer != 1) return -1;  // 1 is Layer III
  // Index 0 is the free format, whose frame length no header tells.
  if (bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return -1;

  Mp3FrameHeader h;
  h.mpeg1 = mpeg1;
  h.kbps = mpeg1 ? kKbpsMpeg1[bitrateIndex] : kKbpsMpeg2[bitrateIndex];
  h.rate = mpeg1 ? kRateMpeg1[rateIndex] : kRateMpeg2[rateIndex];
  h.padding = (p[2] >> 1) & 1;
  h.channels = (p[3] >> 6) == 3 ? 1 : 2;
  h.hasCrc = (p[1] & 1) == 0;
  h.samples = mpeg1 ? 1152 : 576;
  h.length = (mpeg1 ? 144000 : 72000) * h.kbps / h.rate + h.padding;
  if (h.length <= 4) return -1;
  *out = h;
  return 0;
}

int64_t Mp3Id3v2Length(const uint8_t* data, size_t size) {
  if (size < 10 || memcmp(data, "ID3", 3) != 0) return 0;
  int version = data[3];
  int flags = data[5];
  int64_t body = (static_cast<int64_t>(data[6] & 0x7F) << 21) | ((data[7] & 0x7F) << 14) | ((data[8] & 0x7F) << 7) |
                 (data[9] & 0x7F);
  int64_t length = body + 10;
  if (version == 4 && (flags & 0x10) != 0) length += 10;  // footer
  return length;
}

bool IsMp3TagFrame(const uint8_t* frame, size_t available, const Mp3FrameHeader& header) {
  size_t sideInfo = header.mpeg1 ? (header.channels == 1 ? 17 : 32) : (header.channels == 1 ? 9 : 17);
  size_t limit = available < static_cast<size_t>(header.length) ? available : static_cast<size_t>(header.length);
  // Writers differ on whether the check word is counted; look at both places.
  for (size_t offset : {4 + sideInfo, 4 + sideInfo + 2}) {
    if (offset + 4 <= limit && (memcmp(frame + offset, "Xing", 4) == 0 || memcmp(frame + offset, "Info", 4) == 0))
      return true;
  }
  return 36 + 4 <= limit && memcmp(frame + 36, "VBRI", 4) == 0;
}

int ScanMp3Frames(const uint8_t* data, size_t size, Mp3Layout* out) {
  size_t end = size;
  if (size > ID3V1_SIZE && memcmp(data + size - ID3V1_SIZE, "TAG", 3) == 0) end = size - ID3V1_SIZE;
  int64_t tag = Mp3Id3v2Length(data, end);
  if (tag < 0 || static_cast<uint64_t>(tag) >= end) return -1;

  Mp3FrameHeader header;
  size_t offset = static_cast<size_t>(tag);
  while (offset < end && !ConfirmedFrameAt(data, end, offset, &header)) ++offset;
  if (offset >= end) return -1;

  bool tagFrameSkipped = false;
  if (IsMp3TagFrame(data + offset, end - offset, header)) {
    offset += header.length;
    tagFrameSkipped = true;
    if (!HeaderAt(data, end, offset, &header) || static_cast<size_t>(header.length) > end - offset) return -1;
  }

  Mp3Layout layout;
  layout.firstFrame = offset;
  layout.first = header;
  layout.tagFrameSkipped = tagFrameSkipped;
  layout.frameCount = 0;
  layout.totalSamples = 0;
  Mp3FrameHeader frame;
  while (HeaderAt(data, end, offset, &frame) && static_cast<size_t>(frame.length) <= end - offset) {
    offset += frame.length;
    layout.frameCount++;
    layout.totalSamples += frame.samples;
  }
  layout.dataEnd = offset;
  if (layout.frameCount == 0) return -1;
  *out = layout;
  return 0;
}

}  // namespace mirel
