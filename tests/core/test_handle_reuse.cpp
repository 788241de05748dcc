// How long a deleted handle's value stays refused: a game that loads and
// deletes one picture again and again must never see an old value name the
// new picture.
#include <gtest/gtest.h>

#include "engine/core/handles.h"
#include "engine/core/memory.h"

using namespace mirel;

namespace {

struct Record {
  HandleRecord header;
  int value;
};

constexpr int UNUSED_KIND = 10;  // a kind the engine leaves unused

// A deleted handle stays refused while its kind makes more than 2^20 others,
// one at a time (each deleted before the next), in kinds small and large.
TEST(HandleReuse, ADeletedValueStaysRefusedOverAMillionCreations) {
  const struct { int kind, maximum; } cases[] = {{HANDLE_KIND_FONT, 40}, {HANDLE_KIND_IMAGE, 32768}, {UNUSED_KIND, 1}};
  constexpr int CREATIONS = (1 << 20) + 4096;
  const int blocksBefore = Allocations().blockCount;
  for (const auto& c : cases) {
    ASSERT_FALSE(HandleKindManager(c.kind).initialised);
    ASSERT_EQ(HandleKindInit(c.kind, sizeof(Record), c.maximum, nullptr, nullptr, "test"), 0);
    const int stale = HandleCreate(c.kind, -1);
    ASSERT_GE(stale, 0);
    ASSERT_EQ(HandleRelease(stale), 0);
    int revived = 0;
    for (int i = 0; i < CREATIONS; ++i) {
      const int handle = HandleCreate(c.kind, -1);
      ASSERT_GE(handle, 0);
      if (handle == stale) ++revived;
      ASSERT_EQ(HandleRelease(handle), 0);
    }
    EXPECT_EQ(revived, 0) << "maximum " << c.maximum;
    EXPECT_EQ(HandleLookup(stale), nullptr);
    ASSERT_EQ(HandleKindTerminate(c.kind), 0);
  }
  EXPECT_EQ(Allocations().blockCount, blocksBefore);
}

}  // namespace
