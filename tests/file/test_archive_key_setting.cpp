// SetArchiveKey: keys up to their limit are taken, longer ones refused.
#include <gtest/gtest.h>

#include <string>

#include "include/mirel.h"

namespace {

TEST(ArchiveKeySetting, KeysUpToTheLimitAreTakenLongerOnesRefused) {
  const std::string longest(MAX_ARCHIVE_KEY_BYTES, 'k');
  const std::string tooLong = longest + "k";
  struct Case {
    const char* key;
    int result;
  } cases[] = {{"secret", 0}, {longest.c_str(), 0}, {tooLong.c_str(), -1}, {"", 0}, {nullptr, 0}};
  for (const Case& c : cases) EXPECT_EQ(SetArchiveKey(c.key), c.result) << (c.key ? c.key : "null");
}

}  // namespace
