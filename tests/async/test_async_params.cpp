// Packed load parameters: the two packing passes agree, values come back as
// packed, and broken or overlong data is refused instead of read past.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/file/async_params.h"

using namespace mirel;

namespace {

struct Block {
  int a;
  short b;
  char c[5];
};

void PackSample(ParamPacker* p, const Block& block, const char* text) {
  PackInt(p, -7);
  PackParam(p, PARAM_BLOCK, &block, sizeof(block));
  PackText(p, text);
  PackText(p, nullptr);
  PackInt(p, 0x12345678);
}

}  // namespace

TEST(AsyncParams, CountingAndWritingAgreeAndValuesComeBack) {
  const Block block = {42, -3, "abcd"};
  const char* text = "画像\\くるみっこ.png";
  ParamPacker count = {nullptr, 0, false};
  PackSample(&count, block, text);
  const size_t expected = 4 + (2 + sizeof(Block)) + (2 + std::strlen(text) + 1) + 2 + 4;
  ASSERT_EQ(count.size, expected);
  ASSERT_FALSE(count.failed);

  std::vector<uint8_t> bytes(count.size);
  ParamPacker write = {bytes.data(), 0, false};
  PackSample(&write, block, text);
  ASSERT_EQ(write.size, count.size);
  // Lengths are 2-byte little-endian and count themselves.
  EXPECT_EQ(bytes[4] | bytes[5] << 8, static_cast<int>(sizeof(Block)) + 2);

  ParamCursor in = {bytes.data(), bytes.data() + bytes.size(), false};
  EXPECT_EQ(UnpackInt(&in), -7);
  int size = 0;
  const void* got = UnpackParam(&in, PARAM_BLOCK, &size);
  ASSERT_EQ(size, static_cast<int>(sizeof(Block)));
  EXPECT_EQ(std::memcmp(got, &block, sizeof(Block)), 0);
  EXPECT_STREQ(UnpackText(&in), text);
  EXPECT_EQ(UnpackText(&in), nullptr);
  EXPECT_FALSE(in.failed);
  EXPECT_EQ(UnpackInt(&in), 0x12345678);
  EXPECT_EQ(in.at, in.end);
}

TEST(AsyncParams, BrokenOrOverlongDataIsRefused) {
  // A block or text too long for its length field cannot be packed.
  std::vector<char> big(PARAM_MAX_BYTES + 1, 'x');
  ParamPacker p = {nullptr, 0, false};
  EXPECT_EQ(PackParam(&p, PARAM_BLOCK, big.data(), static_cast<int>(big.size())), -1);
  EXPECT_TRUE(p.failed);
  big.back() = 0;  // PARAM_MAX_BYTES + 1 with the terminator
  p = {nullptr, 0, false};
  EXPECT_EQ(PackText(&p, big.data()), -1);
  big[PARAM_MAX_BYTES - 1] = 0;  // exactly the largest text
  p = {nullptr, 0, false};
  EXPECT_EQ(PackText(&p, big.data()), 0);

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int kind;
  };
  const Case cases[] = {
      {"int cut short", {1, 2, 3}, PARAM_INT},
      {"length byte missing", {5}, PARAM_BLOCK},
      {"length below its own size", {1, 0}, PARAM_BLOCK},
      {"block longer than the data", {8, 0, 1, 2}, PARAM_BLOCK},
      {"text without terminator", {5, 0, 'a', 'b', 'c'}, PARAM_TEXT},
  };
  for (const Case& c : cases) {
    ParamCursor in = {c.bytes.data(), c.bytes.data() + c.bytes.size(), false};
    EXPECT_EQ(UnpackParam(&in, c.kind), nullptr) << c.name;
    EXPECT_TRUE(in.failed) << c.name;
    // A failed cursor stays failed.
    EXPECT_EQ(UnpackInt(&in), 0) << c.name;
  }
}
