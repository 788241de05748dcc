/*
 * Exercises the handle table: creation, lookup, release, slot choice, resizing and release during
 * an asynchronous load. A handle packs three numbers: the slot index in the lowest bits, as many
 * as the kind's maximum needs, a check number above it up to bit 25, and the kind from bit 26. The
 * fixture sets up kinds with callbacks that record into globals, and its TearDown terminates what
 * is still set up and compares the allocator's block count with the one taken in SetUp. Kind
 * managers and event hooks are shared by the whole process, so a test must not leave them changed
 * for the next.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "tests/core/core_test_support.h"
#include "engine/core/engine_events.h"
#include "engine/core/handles.h"
#include "engine/core/log.h"
#include "engine/core/memory.h"

using namespace mirel;

namespace {

// A record of a made-up kind: the header, then the kind's own data.
struct TestRecord {
  // Has to stay the first member: the tests cast between HandleRecord* and TestRecord*.
  HandleRecord header;
  int value;
  char payload[20];
};

constexpr int SMALL_KIND = 9;  // a kind the engine leaves unused
constexpr int SMALL_MAXIMUM = 16;

// Filled by OnCreate and OnDelete in call order; SetUp empties both, so a test sees its own calls
// alone.
std::vector<HandleRecord*> created;
std::vector<int> deletedHandles;
// What OnDelete returns. Nonzero makes HandleRelease keep the record alive, while terminating the
// kind frees it all the same.
int keepOnDelete = 0;

void OnCreate(HandleRecord* record) {
  created.push_back(record);
}
int OnDelete(HandleRecord* record) {
  // The record must still be intact when the kind's delete callback runs, since the handle is read
  // from it here.
  deletedHandles.push_back(record->handle);
  return keepOnDelete;
}

// Walks the kind's list from head to tail and returns the handles in it.
std::vector<int> ListedHandles(int kind) {
  std::vector<int> handles;
  const HandleManager& m = HandleKindManager(kind);
  // Head and tail are sentinel nodes inside the manager and carry no record, so an empty list
  // gives an empty vector.
  for (const HandleListNode* node = m.listHead.next; node != &m.listTail; node = node->next) {
    // For the last node, next is the tail sentinel, so the tail's back link is checked as well.
    EXPECT_EQ(node->next->prev, node);
    EXPECT_EQ(node->record->handle, node->handle);
    handles.push_back(node->handle);
  }
  return handles;
}

class HandleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    logPath_ = coretest::OpenLogIn("handle_test");
    // Taken after the log is open, so that nothing opening it may allocate counts as a leak of the
    // test.
    blocksBefore_ = Allocations().blockCount;
    created.clear();
    deletedHandles.clear();
    keepOnDelete = 0;
  }
  void TearDown() override {
    // Reset before the kinds are terminated, so that a test which left it at 1 does not affect the
    // clean-up.
    keepOnDelete = 0;
    for (int kind = 0; kind < HANDLE_KIND_COUNT; ++kind) {
      if (HandleKindManager(kind).initialised) HandleKindTerminate(kind);
    }
    // The hooks are global; one left in place would answer for the loads of a later test.
    Events().cancelAsyncRequest = nullptr;
    Events().runOneAsyncStep = nullptr;
    // Terminating a kind frees its records and its slot array.
    EXPECT_EQ(Allocations().blockCount, blocksBefore_);
  }
  // A kind set up as if for the first time in the process.
  static void InitFresh(int kind, int maximum, const char* name = "テスト") {
    // The counter survives termination, so without this reset the first check number would depend
    // on the tests run before, and the expected value 1 would not hold.
    HandleKindManager(kind).checkCounter = 0;
    // A failed ASSERT leaves this function but not the calling test, which then goes on with the
    // kind not set up.
    ASSERT_EQ(HandleKindInit(kind, sizeof(TestRecord), maximum, OnCreate, OnDelete, name), 0);
  }
  // Creates handles up to the kind's maximum. In a kind set up afresh, entry i of the vector is
  // the handle in slot i, which the slot tests rely on.
  static void Fill(int kind, std::vector<int>* handles) {
    for (int i = 0; i < HandleKindManager(kind).maximum; ++i) {
      int handle = HandleCreate(kind, -1);
      ASSERT_NE(handle, -1);
      handles->push_back(handle);
    }
  }
  std::string logPath_;
  int blocksBefore_ = 0;
};

TEST_F(HandleTest, FirstHandlesOfTheImageKind) {
  HandleKindManager(HANDLE_KIND_IMAGE).checkCounter = 0;
  ASSERT_EQ(HandleKindInitStandard(HANDLE_KIND_IMAGE, sizeof(TestRecord), nullptr, nullptr), 0);
  EXPECT_EQ(HandleKindManager(HANDLE_KIND_IMAGE).maximum, 32768);
  // 15 index bits, check number 1 above them.
  EXPECT_EQ(HandleCreate(HANDLE_KIND_IMAGE, -1), 0x04008000);
  // The second handle differs in its index alone: both belong to the first round of the table and
  // share check number 1.
  EXPECT_EQ(HandleCreate(HANDLE_KIND_IMAGE, -1), 0x04008001);
}

TEST_F(HandleTest, LayoutGivesTheIndexTheBitsOfTheKindsSlots) {
  const struct {
    int maximum, indexBits;
  } cases[] = {{1, 0}, {2, 1}, {16, 4}, {40, 6}, {100, 7}, {32768, 15}, {HANDLE_MAX_SLOTS, 16}};
  for (const auto& c : cases) {
    InitFresh(SMALL_KIND, c.maximum);
    const int handle = HandleCreate(SMALL_KIND, -1);
    // Slot 0 with check number 1 leaves one bit set above the index. For 40 slots that is 6 index
    // bits, so the handle is 0x24000000 | 0x40 = 0x24000040.
    EXPECT_EQ(handle, (SMALL_KIND << HANDLE_KIND_SHIFT) | (1 << c.indexBits)) << c.maximum;
    EXPECT_EQ(HandleSlotIndex(handle), 0);
    EXPECT_EQ(HandleCheckNumber(handle), 1);
    // The next case sets the same kind up with another maximum, and a kind that is still set up
    // refuses that.
    ASSERT_EQ(HandleKindTerminate(SMALL_KIND), 0);
  }
  EXPECT_EQ(HandleSlotIndex(-1), -1);
  // Where the check number starts depends on the kind's maximum, which is known while the kind is
  // set up; the loop has just terminated it.
  EXPECT_EQ(HandleCheckNumber(SMALL_KIND << HANDLE_KIND_SHIFT), -1);  // the kind is not set up
}

TEST_F(HandleTest, KindTableOfTheEngine) {
  const struct {
    int kind;
    const char* name;
    int maximum;
  } kinds[] = {{1, "グラフィック", 32768},  {2, "ソフトイメージ", 8192},
               {3, "サウンド", 32768},      {4, "ソフトサウンド", 8192},
               {5, "ミュージック", 256},    {6, "ムービー", 100},
               {7, "マスク", 512},          {8, "フォント", 40},
               {9, "フォントファイル", 64}, {12, "シェーダー", 4096},
               {13, "３Ｄモデル", 32768},   {14, "３Ｄモデル", 32768},
               {15, "頂点バッファ", 16384}, {16, "インデックスバッファ", 16384},
               {17, "ファイル", 32768}};
  for (const auto& k : kinds) {
    const HandleKindInfo* info = HandleKindDefaults(k.kind);
    ASSERT_NE(info, nullptr) << k.kind;
    EXPECT_STREQ(info->name, k.name);
    EXPECT_EQ(info->maximum, k.maximum);
  }
  // -1 and 32 lie outside the kind numbers 0 to 31 and must be refused without reading past the
  // table.
  for (int unused : {0, 10, 11, 18, 31, -1, 32}) EXPECT_EQ(HandleKindDefaults(unused), nullptr) << unused;
  EXPECT_EQ(HandleKindInitStandard(10, sizeof(TestRecord), nullptr, nullptr), -1);
}

TEST_F(HandleTest, RecordsAreZeroFilledWithTheirHeader) {
  InitFresh(SMALL_KIND, SMALL_MAXIMUM);
  int handle = HandleCreate(SMALL_KIND, -1);
  auto* record = reinterpret_cast<TestRecord*>(HandleLookup(handle));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->header.handle, handle);
  EXPECT_EQ(record->header.check, 1);
  // The size covers the whole record, header included, not just the kind's own data.
  EXPECT_EQ(record->header.size, static_cast<int>(sizeof(TestRecord)));
  EXPECT_EQ(record->header.deleteNotify, nullptr);
  EXPECT_EQ(record->header.asyncCount, 0);
  EXPECT_EQ(record->value, 0);
  for (char c : record->payload) EXPECT_EQ(c, 0);
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0], &record->header);
  EXPECT_EQ(ListedHandles(SMALL_KIND), std::vector<int>{handle});
}

TEST_F(HandleTest, DeletingTheOnlyHandleResetsBoundsAndRefusesTheOldValue) {
  InitFresh(SMALL_KIND, SMALL_MAXIMUM);
  int first = HandleCreate(SMALL_KIND, -1);
  int second = HandleCreate(SMALL_KIND, -1);
  EXPECT_EQ(HandleRelease(first), 0);
  EXPECT_EQ(HandleKindManager(SMALL_KIND).lowestIndex, 1);
  EXPECT_EQ(HandleRelease(second), 0);
  EXPECT_EQ(HandleKindManager(SMALL_KIND).count, 0);
  // With no handle left both bounds go back to 0, although the last one freed was in slot 1.
  EXPECT_EQ(HandleKindManager(SMALL_KIND).lowestIndex, 0);
  EXPECT_EQ(HandleKindManager(SMALL_KIND).highestIndex, 0);

  // The next slot in turn, not the freed slot 0 again.
  int again = HandleCreate(SMALL_KIND, -1);
  EXPECT_EQ(HandleSlotIndex(again), 2);
  EXPECT_NE(again, first);
  EXPECT_EQ(HandleLookup(first), nullptr);
  EXPECT_EQ(HandleRelease(first), -1);
  EXPECT_NE(HandleLookup(again), nullptr);
  // The refused second release of the first handle must not call OnDelete again, so two entries
  // remain.
  EXPECT_EQ(deletedHandles, (std::vector<int>{first, second}));
}

TEST_F(HandleTest, BoundsFollowReleases) {
  InitFresh(SMALL_KIND, SMALL_MAXIMUM);
  std::vector<int> h;
  for (int i = 0; i < 5; ++i) h.push_back(HandleCreate(SMALL_KIND, -1));
  HandleRelease(h[3]);
  HandleRelease(h[4]);  // the highest: lowered past the empty slot 3
  EXPECT_EQ(HandleKindManager(SMALL_KIND).highestIndex, 2);
  HandleRelease(h[0]);
  EXPECT_EQ(HandleKindManager(SMALL_KIND).lowestIndex, 1);
  // Slot 2 was the highest in use, so the upper bound drops to slot 1, where both bounds now meet.
  HandleRelease(h[2]);
  EXPECT_EQ(HandleKindManager(SMALL_KIND).lowestIndex, 1);
  EXPECT_EQ(HandleKindManager(SMALL_KIND).highestIndex, 1);
  EXPECT_EQ(ListedHandles(SMALL_KIND), std::vector<int>{h[1]});
}

// Which slot a new handle takes, after a full kind had the listed slots freed.
struct SlotCase {
  // Becomes part of the test's name, for which googletest accepts letters, digits and underscores.
  const char* name;
  // Slots to free, in this order. The cases vary the order to show that it has no effect on the
  // slots chosen.
  std::vector<int> freed;
  std::vector<int> expectedSlots;  // of the handles created next, in order
};

class SlotChoice : public HandleTest, public ::testing::WithParamInterface<SlotCase> {};

TEST_P(SlotChoice, NewHandlesTakeTheseSlots) {
  InitFresh(SMALL_KIND, SMALL_MAXIMUM);
  std::vector<int> handles;
  Fill(SMALL_KIND, &handles);
  // Filling the table has brought the turn round to slot 0, so the gaps are found in rising order:
  // freeing 15, 14, 7 gives 7, 14, 15.
  for (int slot : GetParam().freed) ASSERT_EQ(HandleRelease(handles[slot]), 0);
  for (int expected : GetParam().expectedSlots) {
    int handle = HandleCreate(SMALL_KIND, -1);
    ASSERT_NE(handle, -1);
    EXPECT_EQ(HandleSlotIndex(handle), expected);
  }
  EXPECT_EQ(static_cast<int>(ListedHandles(SMALL_KIND).size()), HandleKindManager(SMALL_KIND).count);
}

INSTANTIATE_TEST_SUITE_P(Cases, SlotChoice,
                         ::testing::Values(SlotCase{"GapFoundByUpwardSearch", {5}, {5}},
                                           SlotCase{"FromTheStartOfTheTable", {0, 1, 2}, {0, 1, 2}},
                                           SlotCase{"InTurnWhateverTheOrderOfRelease", {15, 14, 7}, {7, 14, 15}},
                                           SlotCase{"SeveralGapsInTurn", {9, 3, 12}, {3, 9, 12}}),
                         [](const ::testing::TestParamInfo<SlotCase>& info) { return std::string(info.param.name); });

TEST_F(HandleTest, FullFontKindLogsItsNameAndMaximum) {
  ASSERT_EQ(HandleKindInitStandard(HANDLE_KIND_FONT, sizeof(TestRecord), nullptr, nullptr), 0);
  std::vector<int> handles;
  Fill(HANDLE_KIND_FONT, &handles);
  EXPECT_EQ(handles.size(), 40u);
  // Reaching the limit of 40 is not yet a failure; the log line comes with the 41st request.
  EXPECT_EQ(coretest::ReadFileBytes(logPath_), "");
  EXPECT_EQ(HandleCreate(HANDLE_KIND_FONT, -1), -1);
  EXPECT_EQ(coretest::LogLinesWithoutStamps(coretest::ReadFileBytes(logPath_)),
            std::vector<std::string>{"フォントハンドルの数が限界数( 40 )に達していて新たなハンドルを作成できません"});
  EXPECT_EQ(HandleKindManager(HANDLE_KIND_FONT).count, 40);
}

TEST_F(HandleTest, DeleteNotificationAlsoWhenTheHandleIsKept) {
  InitFresh(SMALL_KIND, SMALL_MAXIMUM);
  int handle = HandleCreate(SMALL_KIND, -1);
  int watched = handle;
  // Registers the address of an int that a release sets to -1. The int must outlive the
  // registration, as the record holds a pointer to it.
  EXPECT_EQ(HandleSetDeleteNotify(handle, &watched), 0);

  keepOnDelete = 1;
  // Success is reported although the kind keeps the record; the owner's variable is cleared in
  // either case.
  EXPECT_EQ(HandleRelease(handle), 0);
  EXPECT_EQ(watched, -1);
  EXPECT_NE(HandleLookup(handle), nullptr);  // kept alive by its kind

  keepOnDelete = 0;
  // Set again without a new registration: the second release must still write -1, so the
  // registration outlives a release that kept the record.
  watched = handle;
  EXPECT_EQ(HandleRelease(handle), 0);
  EXPECT_EQ(watched, -1);
  EXPECT_EQ(HandleLookup(handle), nullptr);
}

// Each round of the table takes the next check number; the last one the
// layout holds (16 slots: 22 bits) is followed by 0.
TEST_F(HandleTest, CheckNumbersGoUpByRoundAndWrapToZero) {
  // 26 bits lie below the kind; 16 slots take 4 of them for the index, which leaves 22 for the
  // check number.
  constexpr int LAST_CHECK = (1 << 22) - 1;
  InitFresh(SMALL_KIND, SMALL_MAXIMUM);
  // The counter goes up when a round starts, so the first round uses LAST_CHECK, the second wraps
  // to 0 and the third uses 1.
  HandleKindManager(SMALL_KIND).checkCounter = LAST_CHECK - 1;
  std::vector<int> checks;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < SMALL_MAXIMUM; ++i) {
      int handle = HandleCreate(SMALL_KIND, -1);
      EXPECT_NE(HandleLookup(handle), nullptr);
      // Holds although each handle is released at once: the search goes on from the slot after the
      // last one, not from the freed one.
      EXPECT_EQ(HandleSlotIndex(handle), i);
      // The first and last slot of a round are enough to show that the number changes between
      // rounds and not inside one.
      if (i == 0 || i == SMALL_MAXIMUM - 1) checks.push_back(HandleCheckNumber(handle));
      HandleRelease(handle);
    }
  }
  EXPECT_EQ(checks, (std::vector<int>{LAST_CHECK, LAST_CHECK, 0, 0, 1, 1}));
}

TEST_F(HandleTest, CheckCounterSurvivesTermination) {
  InitFresh(SMALL_KIND, SMALL_MAXIMUM);
  int before = HandleCreate(SMALL_KIND, -1);
  ASSERT_EQ(HandleKindTerminate(SMALL_KIND), 0);
  ASSERT_EQ(HandleKindInit(SMALL_KIND, sizeof(TestRecord), SMALL_MAXIMUM, nullptr, nullptr, "x"), 0);
  int after = HandleCreate(SMALL_KIND, -1);
  EXPECT_EQ(HandleSlotIndex(after), 0);
  // The slots start from 0 again but the check number does not: the old value was 0x24000010 and
  // the new one is 0x24000020, so the old one stays refused.
  EXPECT_EQ(HandleCheckNumber(after), 2);
  EXPECT_EQ(HandleLookup(before), nullptr);
}

TEST_F(HandleTest, RequestedHandleIsRecreatedUnderItsOldValue) {
  InitFresh(SMALL_KIND, SMALL_MAXIMUM);
  std::vector<int> h;
  for (int i = 0; i < 4; ++i) h.push_back(HandleCreate(SMALL_KIND, -1));
  HandleRelease(h[1]);
  // Works because slot 1 is free; the record is new, but code still holding the old value finds it
  // again.
  EXPECT_EQ(HandleCreate(SMALL_KIND, h[1]), h[1]);
  EXPECT_EQ(HandleKindManager(SMALL_KIND).nextIndex, 4);  // the turn of slots goes on after the last new one

  // The requested slot is taken: the next slot in turn, never the stale check.
  int other = HandleCreate(SMALL_KIND, h[2]);
  EXPECT_NE(other, -1);
  EXPECT_EQ(HandleSlotIndex(other), 4);
  EXPECT_EQ(HandleCheckNumber(other), 1);
}

TEST_F(HandleTest, InvalidHandlesAreRefusedByEveryOperation) {
  constexpr int MAXIMUM = 12;  // 4 index bits: 12 to 15 lie beyond the table
  InitFresh(SMALL_KIND, MAXIMUM);
  int live = HandleCreate(SMALL_KIND, -1);
  int stale = HandleCreate(SMALL_KIND, -1);
  HandleRelease(stale);
  const int kindBits = SMALL_KIND << HANDLE_KIND_SHIFT;
  // Starts from two real handles: live in slot 0 and stale in slot 1, both with check number 1.
  // The other entries change one part of the layout at a time.
  const int invalid[] = {
      -1,
      INT_MIN,
      stale,
      live | (1 << 31),                                         // negative
      (live & ~HANDLE_KIND_MASK) | (2 << HANDLE_KIND_SHIFT),    // a kind not set up
      kindBits | (1 << 4) | MAXIMUM,                            // index beyond the maximum
      kindBits | (1 << 4) | 7,                                  // empty slot
      (live & ~(HANDLE_KIND_MASK | 15)) | kindBits | (9 << 4),  // wrong check
      live ^ (1 << 25),                                         // wrong check in its highest bit
  };
  int notify = 123;
  for (int handle : invalid) {
    EXPECT_EQ(HandleLookup(handle), nullptr) << std::hex << handle;
    EXPECT_EQ(HandleIsLoading(handle), -1);
    EXPECT_EQ(HandleAsyncBegin(handle, 1), -1);
    EXPECT_EQ(HandleAsyncEnd(handle), -1);
    EXPECT_EQ(HandleSetDeleteNotify(handle, &notify), -1);
    EXPECT_EQ(HandleResizeRecord(handle, 200), -1);
    EXPECT_EQ(HandleRelease(handle), -1);
  }
  // A refused registration must not write to the variable, and the refused release after it must
  // not either.
  EXPECT_EQ(notify, 123);
  EXPECT_NE(HandleLookup(live), nullptr);
  EXPECT_EQ(HandleKindManager(SMALL_KIND).count, 1);
  // A bad handle is refused without a log line.
  EXPECT_EQ(coretest::ReadFileBytes(logPath_), "");
}

TEST_F(HandleTest, KindSetUpAndTearDown) {
  EXPECT_EQ(HandleCreate(SMALL_KIND, -1), -1);
  EXPECT_EQ(HandleKindTerminate(SMALL_KIND), -1);
  EXPECT_EQ(HandleReleaseAll(SMALL_KIND, nullptr), -1);
  // Four bytes cannot hold the HandleRecord header that starts a record.
  EXPECT_EQ(HandleKindInit(SMALL_KIND, 4, SMALL_MAXIMUM, nullptr, nullptr, "x"), -1);  // record too small
  EXPECT_EQ(HandleKindInit(SMALL_KIND, sizeof(TestRecord), 0, nullptr, nullptr, "x"), -1);
  EXPECT_EQ(HandleKindInit(SMALL_KIND, sizeof(TestRecord), HANDLE_MAX_SLOTS + 1, nullptr, nullptr, "x"), -1);
  EXPECT_EQ(HandleKindInit(32, sizeof(TestRecord), SMALL_MAXIMUM, nullptr, nullptr, "x"), -1);
  InitFresh(SMALL_KIND, SMALL_MAXIMUM);
  // Setting up a kind twice is refused; it has to be terminated first, or its live records would
  // be lost.
  EXPECT_EQ(HandleKindInit(SMALL_KIND, sizeof(TestRecord), SMALL_MAXIMUM, nullptr, nullptr, "x"), -1);

  std::vector<int> handles;
  for (int i = 0; i < 6; ++i) handles.push_back(HandleCreate(SMALL_KIND, -1));
  EXPECT_EQ(HandleKindTerminate(SMALL_KIND), 0);
  // Termination calls OnDelete for the records still alive, in the order they were created.
  EXPECT_EQ(deletedHandles, handles);
  EXPECT_FALSE(HandleKindManager(SMALL_KIND).initialised);
  for (int handle : handles) EXPECT_EQ(HandleLookup(handle), nullptr);
}

TEST_F(HandleTest, TerminationFreesRecordsTheirKindKept) {
  InitFresh(SMALL_KIND, SMALL_MAXIMUM);
  for (int i = 0; i < 3; ++i) HandleCreate(SMALL_KIND, -1);
  keepOnDelete = 1;
  EXPECT_EQ(HandleKindTerminate(SMALL_KIND), 0);
  // TearDown checks that every block went back to the allocator.
}

TEST_F(HandleTest, ReleaseAllKeepsWhatTheFilterKeeps) {
  InitFresh(SMALL_KIND, SMALL_MAXIMUM);
  std::vector<int> h;
  for (int i = 0; i < 8; ++i) {
    h.push_back(HandleCreate(SMALL_KIND, -1));
    reinterpret_cast<TestRecord*>(HandleLookup(h.back()))->value = i;
  }
  // A nonzero result keeps the record, so the handles with values 1, 3, 5 and 7 stay. A null
  // filter, used further down, keeps nothing.
  auto keepOdd = [](HandleRecord* record) { return reinterpret_cast<TestRecord*>(record)->value % 2; };
  EXPECT_EQ(HandleReleaseAll(SMALL_KIND, keepOdd), 0);
  EXPECT_EQ(ListedHandles(SMALL_KIND), (std::vector<int>{h[1], h[3], h[5], h[7]}));
  EXPECT_EQ(HandleReleaseAll(SMALL_KIND, nullptr), 0);
  EXPECT_EQ(HandleKindManager(SMALL_KIND).count, 0);
  EXPECT_TRUE(ListedHandles(SMALL_KIND).empty());
}

TEST_F(HandleTest, ResizeKeepsDataAndLinks) {
  InitFresh(SMALL_KIND, SMALL_MAXIMUM);
  int a = HandleCreate(SMALL_KIND, -1);
  int b = HandleCreate(SMALL_KIND, -1);
  int c = HandleCreate(SMALL_KIND, -1);
  reinterpret_cast<TestRecord*>(HandleLookup(b))->value = 77;
  // Grows twice and then shrinks to one byte more than the original size, so data has to survive
  // both directions.
  for (int size : {4096, 100000, static_cast<int>(sizeof(TestRecord)) + 1}) {
    ASSERT_EQ(HandleResizeRecord(b, size), 0);
    // Looked up again after each resize, because the record may have moved and the earlier pointer
    // may be stale.
    auto* record = reinterpret_cast<TestRecord*>(HandleLookup(b));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->header.size, size);
    EXPECT_EQ(record->value, 77);
    // The middle handle is the one resized, so the links from both neighbours have to point to the
    // record's new place.
    EXPECT_EQ(ListedHandles(SMALL_KIND), (std::vector<int>{a, b, c}));
  }
  EXPECT_EQ(HandleResizeRecord(b, static_cast<int>(sizeof(HandleRecord)) - 1), -1);
  EXPECT_EQ(HandleResizeRecord(b, HandleLookup(b)->size), 0);
}

TEST_F(HandleTest, LoadingStateFollowsAsyncBeginAndEnd) {
  InitFresh(SMALL_KIND, SMALL_MAXIMUM);
  int handle = HandleCreate(SMALL_KIND, -1);
  EXPECT_EQ(HandleIsLoading(handle), 0);
  EXPECT_EQ(HandleAsyncBegin(handle, 31), 0);
  EXPECT_EQ(HandleIsLoading(handle), 1);
  EXPECT_EQ(HandleLookup(handle)->asyncRequest, 31);
  EXPECT_EQ(HandleAsyncEnd(handle), 0);
  EXPECT_EQ(HandleIsLoading(handle), 0);
}

// A loader whose request is already running: it finishes in two steps.
int cancelCalls = 0;
int stepCalls = 0;
// The step hook takes no argument, so FinishOneStep reads the handle to finish from here.
int runningHandle = -1;
int RefuseCancel(int) {
  ++cancelCalls;
  return -1;
}
// Ends the load on the second call, so that a release which waits for one step alone would be
// noticed.
void FinishOneStep() {
  if (++stepCalls == 2) HandleAsyncEnd(runningHandle);
}
int AcceptCancel(int) {
  ++cancelCalls;
  return 0;
}

TEST_F(HandleTest, ReleaseWaitsForARunningLoad) {
  InitFresh(SMALL_KIND, SMALL_MAXIMUM);
  cancelCalls = stepCalls = 0;
  Events().cancelAsyncRequest = RefuseCancel;
  Events().runOneAsyncStep = FinishOneStep;
  runningHandle = HandleCreate(SMALL_KIND, -1);
  HandleAsyncBegin(runningHandle, 5);
  // The release asks once to cancel, is refused, and then runs steps itself until the load has
  // ended, here after two.
  EXPECT_EQ(HandleRelease(runningHandle), 0);
  EXPECT_EQ(cancelCalls, 1);
  EXPECT_EQ(stepCalls, 2);
  EXPECT_EQ(HandleLookup(runningHandle), nullptr);
}

TEST_F(HandleTest, ReleaseCancelsAQueuedLoad) {
  InitFresh(SMALL_KIND, SMALL_MAXIMUM);
  cancelCalls = stepCalls = 0;
  Events().cancelAsyncRequest = AcceptCancel;
  // Set although it must not run: once the cancel is accepted there is nothing to wait for, and
  // stepCalls staying 0 shows it.
  Events().runOneAsyncStep = FinishOneStep;
  int handle = HandleCreate(SMALL_KIND, -1);
  HandleAsyncBegin(handle, 6);
  EXPECT_EQ(HandleReleaseAll(SMALL_KIND, nullptr), 0);
  EXPECT_GE(cancelCalls, 1);
  EXPECT_EQ(stepCalls, 0);
  EXPECT_EQ(HandleLookup(handle), nullptr);
}

TEST_F(HandleTest, ReleaseOfALoadingHandleWithoutLoaderDoesNotHang) {
  InitFresh(SMALL_KIND, SMALL_MAXIMUM);
  int handle = HandleCreate(SMALL_KIND, -1);
  HandleAsyncBegin(handle, 1);
  // With both hooks null nothing could end the load, so the release must go ahead rather than wait
  // for the count to fall.
  EXPECT_EQ(HandleRelease(handle), 0);
  EXPECT_EQ(HandleLookup(handle), nullptr);
}

}  // namespace
