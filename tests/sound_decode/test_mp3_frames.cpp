// The MP3 frame scanner on frames built by the test.
#include <gtest/gtest.h>

#include <vector>

#include "engine/sound/mp3_frames.h"

using namespace mirel;

namespace {

// A Layer III frame header: MPEG-1 (or 2), bit rate index, rate index, padding, mono.
std::vector<uint8_t> Frame(int mpeg1, int bitrateIndex, int rateIndex, int padding, bool mono = false,
                           const char* tag = nullptr) {
  // The third byte packs the bit rate index in its top four bits, the rate index in the next two
  // and the padding flag in bit 1: indexes 9 and 0 with padding give 0x92.
  uint8_t header[4] = {0xFF, static_cast<uint8_t>(mpeg1 ? 0xFB : 0xF3),
                       static_cast<uint8_t>(bitrateIndex << 4 | rateIndex << 2 | padding << 1),
                       static_cast<uint8_t>(mono ? 0xC0 : 0x00)};
  Mp3FrameHeader h;
  // The frame takes its size from the parser, so a wrong length there would also misplace the
  // frames of the scan tests. ASSERT cannot be used here because the function returns a value.
  EXPECT_EQ(ParseMp3FrameHeader(header, &h), 0);
  // The filler holds no 0xFF, so no sync can appear inside a frame body.
  std::vector<uint8_t> frame(h.length, 0x11);
  memcpy(frame.data(), header, 4);
  // An Info or Xing tag stands after the 4-byte header and the side information, whose size
  // depends on version and channel count; for MPEG-1 stereo that is offset 4 + 32 = 36.
  if (tag) memcpy(frame.data() + 4 + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17)), tag, 4);
  return frame;
}

void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes) {
  to.insert(to.end(), bytes.begin(), bytes.end());
}

TEST(Mp3Header, LengthsAndSamplesFollowTheStandardTables) {
  struct {
    uint8_t b1, b2, b3;
    // Lengths are in bytes and rounded down before padding adds one: 144000 × 128 / 44100 is
    // 417.9, so 417, or 418 when padded.
    int mpeg1, kbps, rate, channels, samples, length;
  } const table[] = {
      {0xFB, 0x90, 0x00, 1, 128, 44100, 2, 1152, 417},  // 144000 × 128 / 44100
      {0xFB, 0x92, 0xC0, 1, 128, 44100, 1, 1152, 418},  // padded, mono
      {0xFB, 0xE4, 0x40, 1, 320, 48000, 2, 1152, 960}, {0xFB, 0x18, 0x00, 1, 32, 32000, 2, 1152, 144},
      {0xF3, 0x40, 0xC0, 0, 32, 22050, 1, 576, 104},  // 72000 × 32 / 22050
      {0xF3, 0xE8, 0x00, 0, 160, 16000, 2, 576, 720},
  };
  for (const auto& row : table) {
    uint8_t bytes[4] = {0xFF, row.b1, row.b2, row.b3};
    Mp3FrameHeader h;
    ASSERT_EQ(ParseMp3FrameHeader(bytes, &h), 0);
    EXPECT_EQ(h.mpeg1, row.mpeg1);
    EXPECT_EQ(h.kbps, row.kbps);
    EXPECT_EQ(h.rate, row.rate);
    EXPECT_EQ(h.channels, row.channels);
    EXPECT_EQ(h.samples, row.samples);
    EXPECT_EQ(h.length, row.length);
  }
  const uint8_t invalid[][4] = {
      {0xFF, 0xFB, 0xF0, 0},  // bit rate index 15
      {0xFF, 0xFB, 0x0C, 0},  // free format (index 0) and rate index 3
      {0xFF, 0xFB, 0x9C, 0},  // rate index 3
      {0xFF, 0xFD, 0x90, 0},  // Layer II
      {0xFF, 0xE3, 0x90, 0},  // MPEG-2.5 sync
      {0xFE, 0xFB, 0x90, 0},
  };
  for (const auto& bytes : invalid) {
    Mp3FrameHeader h;
    EXPECT_EQ(ParseMp3FrameHeader(bytes, &h), -1);
  }
}

TEST(Mp3Scan, CountsWholeFramesAndStopsAtTheFirstBadOne) {
  std::vector<uint8_t> file;
  // The three frames are 417, 418 and 626 bytes long, so the scanner finds the next one only by
  // using each header's own length.
  Append(file, Frame(1, 9, 0, 0));
  Append(file, Frame(1, 9, 0, 1));
  Append(file, Frame(1, 11, 0, 0));
  size_t end = file.size();
  Append(file, {0x00, 0x12, 0x34, 0x56, 0xFF, 0xFB});  // garbage, then a cut-off header
  Mp3Layout layout;
  ASSERT_EQ(ScanMp3Frames(file.data(), file.size(), &layout), 0);
  EXPECT_EQ(layout.firstFrame, 0u);
  EXPECT_EQ(layout.frameCount, 3);
  // Samples are counted per channel: a stereo frame adds 1152, not 2304.
  EXPECT_EQ(layout.totalSamples, 3 * 1152);
  EXPECT_EQ(layout.dataEnd, end);

  // A last frame cut short is not counted.
  std::vector<uint8_t> cut(file.begin(), file.begin() + end - 10);
  ASSERT_EQ(ScanMp3Frames(cut.data(), cut.size(), &layout), 0);
  EXPECT_EQ(layout.frameCount, 2);
}

TEST(Mp3Scan, AStraySyncBeforeTheMusicIsNotTakenForAFrame) {
  // The header at offset 1 is valid and promises 417 bytes, but offset 418 holds filler instead of
  // a second header, so the scan has to move on to offset 700.
  std::vector<uint8_t> file = {0x00, 0xFF, 0xFB, 0x90, 0x00, 0x55};  // looks like a header, nothing follows it
  file.resize(700, 0x22);
  size_t first = file.size();
  Append(file, Frame(0, 4, 0, 0, true));
  Append(file, Frame(0, 4, 0, 0, true));
  Mp3Layout layout;
  ASSERT_EQ(ScanMp3Frames(file.data(), file.size(), &layout), 0);
  EXPECT_EQ(layout.firstFrame, first);
  EXPECT_EQ(layout.frameCount, 2);
  EXPECT_EQ(layout.totalSamples, 2 * 576);
}

TEST(Mp3Scan, TagsAndTheInfoFrameAreSkipped) {
  struct {
    uint8_t version, flags;
    // Only a version 4 tag with flag 0x10 has a 10-byte footer; the same flag in version 3 must
    // not lengthen the skip.
    size_t skipped;
  } const tags[] = {{3, 0x00, 10 + 300}, {4, 0x00, 10 + 300}, {4, 0x10, 20 + 300}, {3, 0x10, 10 + 300}};
  for (const auto& t : tags) {
    // 300 = 2 × 128 + 44 as a sync-safe size.
    std::vector<uint8_t> file = {'I', 'D', '3', t.version, 0, t.flags, 0, 0, 2, 44};
    // Everything after the tag header is 0xFF, so the tag has to be passed over by its stated size
    // and not by looking for a sync.
    file.resize(t.skipped, 0xFF);
    Append(file, Frame(1, 9, 0, 0, false, "Info"));
    size_t audio = file.size();
    for (int i = 0; i < 4; ++i) Append(file, Frame(1, 9, 0, 0));
    size_t end = file.size();
    std::vector<uint8_t> v1(128, 0xFF);
    memcpy(v1.data(), "TAG", 3);
    Append(file, v1);
    Mp3Layout layout;
    ASSERT_EQ(ScanMp3Frames(file.data(), file.size(), &layout), 0);
    EXPECT_TRUE(layout.tagFrameSkipped);
    // The audio starts after the Info frame, which is not counted either, and dataEnd stops before
    // the 128-byte ID3v1 tag.
    EXPECT_EQ(layout.firstFrame, audio) << int(t.version) << " " << int(t.flags);
    EXPECT_EQ(layout.frameCount, 4);
    EXPECT_EQ(layout.dataEnd, end);
  }
}

TEST(Mp3Scan, NoFrameFails) {
  // The sync bits match at every offset, but bit rate index 15 makes each of these headers
  // invalid.
  std::vector<uint8_t> junk(5000, 0xFF);
  Mp3Layout layout;
  EXPECT_EQ(ScanMp3Frames(junk.data(), junk.size(), &layout), -1);
  // The four size bytes state 268435455 bytes, far past the end of this 10-byte file.
  std::vector<uint8_t> tagOnly = {'I', 'D', '3', 3, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F};
  EXPECT_EQ(ScanMp3Frames(tagOnly.data(), tagOnly.size(), &layout), -1);
  std::vector<uint8_t> infoOnly = Frame(1, 9, 0, 0, false, "Xing");
  EXPECT_EQ(ScanMp3Frames(infoOnly.data(), infoOnly.size(), &layout), -1);
}

}  // namespace
