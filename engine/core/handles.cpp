/*
 * Gives out integer handles for the engine's objects and finds the record behind a handle again,
 * refusing values whose object is gone. A kind has to be set up before handles of it can be
 * created; creation picks a free slot, allocates a record, enters it in the slot table and the
 * linked list, and then runs the kind's callback. Later calls go through Validate, which compares
 * the check number in the handle with the one in the record. Release goes the other way: pending
 * loads are ended, the delete callback runs, and the record is unlinked and freed. Termination
 * releases the kind's records and then its table.
 */
#include "engine/core/handles.h"

#include <cstring>
#include <thread>

#include "engine/core/engine_events.h"
#include "engine/core/last_error.h"
#include "engine/core/log.h"
#include "engine/core/memory.h"

namespace mirel {

namespace {

// Static storage starts zeroed, so initialised is false for a kind until HandleKindInit succeeds,
// and calls made before that are refused.
HandleManager gHandleKinds[HANDLE_KIND_COUNT];

}  // namespace

// Does no range check: kind must be 0 to 31. Callers use IsKind first or pass the result of
// KindOf.
HandleManager& HandleKindManager(int kind) {
  return gHandleKinds[kind];
}

namespace {

// Both texts are also rows of failure_texts.cpp and must stay the same as there.
const char* const TEXT_KIND_FULL = "%sハンドルの数が限界数( %d )に達していて新たなハンドルを作成できません";
const char* const TEXT_RECORD_ALLOC_FAILED = "%sハンドルのデータを格納するメモリ領域の確保に失敗しました";

// Indexed by kind number, so the order of the rows has to follow HandleKind, and a kind without
// defaults keeps an empty row to hold its place.
const HandleKindInfo kKindDefaults[HANDLE_KIND_COUNT] = {
    {nullptr, 0},
    {"グラフィック", 32768},
    {"ソフトイメージ", 8192},
    {"サウンド", 32768},
    {"ソフトサウンド", 8192},
    {"ミュージック", 256},
    {"ムービー", 100},
    {"マスク", 512},
    {"フォント", 40},
    {"フォントファイル", 64},
    {nullptr, 0},
    {nullptr, 0},
    {"シェーダー", 4096},
    {"３Ｄモデル", 32768},
    {"３Ｄモデル", 32768},
    {"頂点バッファ", 16384},
    {"インデックスバッファ", 16384},
    {"ファイル", 32768},
};

using Guard = std::lock_guard<std::recursive_mutex>;

bool IsKind(int kind) {
  return kind >= 0 && kind < HANDLE_KIND_COUNT;
}

// The mask covers five bits, so the result is 0 to 31 and fits gHandleKinds for any int. The sign
// bit is not looked at: -1 would come out as kind 31, which is why callers test for negative
// handles first.
int KindOf(Handle handle) {
  return (handle & HANDLE_KIND_MASK) >> HANDLE_KIND_SHIFT;
}

// The layout of a kind's handles: index bits, then check bits up to the kind.
int IndexMask(const HandleManager& m) {
  // For 40 slots indexBits is 6 and the mask is 63; for 32768 slots it is 15 and the mask is
  // 32767.
  return (1 << m.indexBits) - 1;
}
int CheckLimit(const HandleManager& m) {  // check numbers run 0 .. limit - 1
  // With 15 index bits 11 bits are left, giving 2048 check numbers; with 6 index bits it is 2^20.
  return 1 << (HANDLE_KIND_SHIFT - m.indexBits);
}
int IndexOf(const HandleManager& m, Handle handle) {
  return handle & IndexMask(m);
}
int CheckOf(const HandleManager& m, Handle handle) {
  // The shift drops the index, and the mask drops the kind bits that still lie above the check
  // number.
  return (handle >> m.indexBits) & (CheckLimit(m) - 1);
}
int IndexBitsFor(int maximum) {
  // Finds the smallest width that can number the slots: 40 gives 6, since 32 is too few and 64 is
  // enough, and a single slot gives 0.
  int bits = 0;
  while ((1 << bits) < maximum) ++bits;
  return bits;
}

// Clears everything but checkCounter, so a kind set up again does not
// repeat recent check numbers.
void ResetTable(HandleManager& m) {
  // The fields are cleared one by one because the mutex inside HandleManager cannot be assigned.
  m.initialised = false;
  m.slots = nullptr;
  // The two sentinels point at each other, so a real node has a neighbour on both sides and
  // linking needs no case for an empty list.
  m.listHead = {-1, nullptr, &m.listTail, nullptr};
  m.listTail = {-1, nullptr, nullptr, &m.listHead};
  m.kindMask = 0;
  m.recordSize = 0;
  m.maximum = 0;
  m.count = 0;
  m.lowestIndex = 0;
  m.highestIndex = 0;
  m.indexBits = 0;
  m.nextIndex = 0;
  m.onCreate = nullptr;
  m.onDelete = nullptr;
  m.name[0] = '\0';
}

// Returns the live record of a handle, or null. The order of the tests matters: the kind must be
// set up before slots is read, and the index must be tested against maximum because its bits can
// hold more than there are slots, such as 40 to 63 in a kind of 40. The check number comes last
// and tells a stale handle from the new owner of the same slot.
HandleRecord* Validate(Handle handle) {
  if (handle < 0) return nullptr;
  HandleManager& m = HandleKindManager(KindOf(handle));
  if (!m.initialised || (handle & HANDLE_KIND_MASK) != m.kindMask) return nullptr;
  int index = IndexOf(m, handle);
  if (index >= m.maximum) return nullptr;
  HandleRecord* record = m.slots[index];
  if (record == nullptr) return nullptr;
  if (record->check != CheckOf(m, handle)) return nullptr;
  return record;
}

// Leaves the node's own pointers as they were, so it must not be unlinked twice; HandleRelease
// frees its record right after.
void Unlink(HandleListNode& node) {
  node.prev->next = node.next;
  node.next->prev = node.prev;
}

// The slot of a new handle: the requested one when it is free, else the next
// free slot in turn, a new round (and check number) starting at the table's
// end. One slot is free: count < maximum.
int ChooseIndex(HandleManager& m, Handle requested, bool* usedRequested) {
  *usedRequested = false;
  // A requested value of -1 or of another kind falls through to the search. So does one whose slot
  // is taken, and then the new handle differs from the one asked for. Taking the requested slot
  // does not move nextIndex.
  if (requested >= 0 && (requested & HANDLE_KIND_MASK) == m.kindMask) {
    int index = IndexOf(m, requested);
    if (index < m.maximum && m.slots[index] == nullptr) {
      *usedRequested = true;
      return index;
    }
  }
  for (;;) {
    // Wrapping starts a new round: with 32768 slots the check number after 2047 is 0 again. The
    // loop ends because the caller has made sure that a slot is free.
    if (m.nextIndex >= m.maximum) {
      m.nextIndex = 0;
      m.checkCounter = m.checkCounter + 1 >= CheckLimit(m) ? 0 : m.checkCounter + 1;
    }
    const int index = m.nextIndex++;
    if (m.slots[index] == nullptr) return index;
  }
}

// Withdraws the pending request of a record; true when nothing of it runs.
bool CancelAsync(HandleRecord* record) {
  // With no hook installed the request counts as withdrawn, so a release does not wait for it.
  if (Events().cancelAsyncRequest == nullptr) return true;
  return Events().cancelAsyncRequest(record->asyncRequest) == 0;
}

}  // namespace

const HandleKindInfo* HandleKindDefaults(int kind) {
  if (!IsKind(kind) || kKindDefaults[kind].name == nullptr) return nullptr;
  return &kKindDefaults[kind];
}

int HandleKindInit(int kind, int recordSize, int maximum, HandleCreateCallback onCreate, HandleDeleteCallback onDelete,
                   const char* name) {
  if (!IsKind(kind)) return -1;
  HandleManager& m = HandleKindManager(kind);
  // A second set-up is refused, since it would drop the table and the records its handles lead to.
  if (m.initialised) return -1;
  // A record must have room for the common header. The upper limit of 65536 slots means at most 16
  // index bits.
  if (recordSize < static_cast<int>(sizeof(HandleRecord)) || maximum <= 0 || maximum > HANDLE_MAX_SLOTS) {
    return -1;
  }

  ResetTable(m);
  m.recordSize = recordSize;
  m.onCreate = onCreate;
  m.onDelete = onDelete;
  m.kindMask = kind << HANDLE_KIND_SHIFT;
  m.maximum = maximum;
  m.indexBits = IndexBitsFor(maximum);
  // The first handle starts a new round: a kind set up again does not
  // repeat the check numbers of its last round.
  m.nextIndex = maximum;
  if (name != nullptr) {
    strncpy(m.name, name, sizeof(m.name) - 1);
    // strncpy adds no terminator when the name fills the space it is given.
    m.name[sizeof(m.name) - 1] = '\0';
  }

  // Zero filling matters: a null entry is what marks a slot as free.
  m.slots = static_cast<HandleRecord**>(MEM_ALLOC_ZERO(sizeof(HandleRecord*) * static_cast<size_t>(maximum)));
  if (m.slots == nullptr) return -1;
  // Set last, so a failed allocation leaves the kind not set up and a later call may try again.
  m.initialised = true;
  return 0;
}

int HandleKindInitStandard(int kind, int recordSize, HandleCreateCallback onCreate, HandleDeleteCallback onDelete) {
  const HandleKindInfo* info = HandleKindDefaults(kind);
  // Kinds with an empty row, such as 10, have to be set up through HandleKindInit with their own
  // values.
  if (info == nullptr) return -1;
  return HandleKindInit(kind, recordSize, info->maximum, onCreate, onDelete, info->name);
}

int HandleKindTerminate(int kind) {
  if (!IsKind(kind) || !HandleKindManager(kind).initialised) return -1;
  HandleManager& m = HandleKindManager(kind);
  // Called before the guard is taken: HandleRelease unlocks once while it waits for a loader, and
  // a second hold on the recursive lock here would keep other threads out during that wait.
  HandleReleaseAll(kind, nullptr);

  Guard guard(m.lock);
  // Records their delete callback kept alive cannot outlive their table.
  for (int i = 0; i < m.maximum; ++i) {
    if (m.slots[i] != nullptr) MemFree(m.slots[i]);
  }
  MemFree(m.slots);
  // checkCounter stays, so handles from before the termination do not match the first ones made
  // after a new set-up.
  ResetTable(m);
  return 0;
}

Handle HandleCreate(int kind, Handle requested) {
  if (!IsKind(kind) || !HandleKindManager(kind).initialised) return -1;
  HandleManager& m = HandleKindManager(kind);
  Guard guard(m.lock);

  // ChooseIndex relies on this test; in a full table its search would not end.
  if (m.count >= m.maximum) {
    LogWriteFormat(TEXT_KIND_FULL, m.name, m.maximum);
    return -1;
  }

  bool usedRequested = false;
  int index = ChooseIndex(m, requested, &usedRequested);

  auto* record = static_cast<HandleRecord*>(MEM_ALLOC_ZERO(static_cast<size_t>(m.recordSize)));
  if (record == nullptr) {
    LogWriteFormat(TEXT_RECORD_ALLOC_FAILED, m.name);
    return -1;
  }

  // A re-created handle keeps its old value; a handle put in turn takes the
  // round's check number, which that slot has not had for a long time.
  const int check = usedRequested ? CheckOf(m, requested) : m.checkCounter;

  // For kind 1 with 15 index bits, check number 3 and slot 5 give 67108864 + 98304 + 5 = 67207173.
  // When the slot is handed out in the next round its check number is 4, and the old value is
  // refused.
  Handle handle = (check << m.indexBits) | m.kindMask | index;
  record->check = check;
  record->size = m.recordSize;
  record->handle = handle;
  m.slots[index] = record;

  m.count += 1;
  // The first record sets both ends of the used range; later ones can only widen it.
  // HandleReleaseAll scans this range instead of the whole table.
  if (m.count == 1) {
    m.lowestIndex = m.highestIndex = index;
  } else {
    if (index < m.lowestIndex) m.lowestIndex = index;
    if (index > m.highestIndex) m.highestIndex = index;
  }

  HandleListNode& node = record->node;
  node.handle = handle;
  node.record = record;
  // Inserted just before the tail sentinel, which keeps the list in order of creation.
  node.next = &m.listTail;
  node.prev = m.listTail.prev;
  m.listTail.prev->next = &node;
  m.listTail.prev = &node;

  // Runs last and with the lock held: the record is already in the table, so the callback can look
  // its own handle up, and the recursive lock lets it call back into this kind.
  if (m.onCreate != nullptr) m.onCreate(record);
  return handle;
}

HandleRecord* HandleLookup(Handle handle) {
  HandleRecord* record = Validate(handle);
  if (record == nullptr) LastErrorSet(FAILURE_INVALID_HANDLE);  // routine: no log line
  return record;
}

HandleRecord* HandleLookupOfKind(Handle handle, int kind) {
  // The kind is compared first because a live handle of another kind would pass HandleLookup, and
  // its record would be read as the wrong type.
  if (handle < 0 || KindOf(handle) != kind) {
    LastErrorSet(FAILURE_INVALID_HANDLE);
    return nullptr;
  }
  return HandleLookup(handle);
}

// Takes the value apart without asking whether the object still lives, so a stale handle gives an
// index too.
int HandleSlotIndex(Handle handle) {
  if (handle < 0 || !HandleKindManager(KindOf(handle)).initialised) return -1;
  return IndexOf(HandleKindManager(KindOf(handle)), handle);
}

int HandleCheckNumber(Handle handle) {
  if (handle < 0 || !HandleKindManager(KindOf(handle)).initialised) return -1;
  return CheckOf(HandleKindManager(KindOf(handle)), handle);
}

int HandleIsLoading(Handle handle) {
  HandleRecord* record = Validate(handle);
  if (record == nullptr) return -1;
  return record->asyncCount != 0 ? 1 : 0;
}

int HandleAsyncBegin(Handle handle, int request) {
  HandleRecord* record = Validate(handle);
  if (record == nullptr) return -1;
  // A count, not a flag: the record is loading until HandleAsyncEnd has been called as often as
  // this. The request number is that of the latest call, and it is the one CancelAsync withdraws.
  record->asyncCount += 1;
  record->asyncRequest = request;
  return 0;
}

int HandleAsyncEnd(Handle handle) {
  HandleRecord* record = Validate(handle);
  if (record == nullptr) return -1;
  // Has to pair with an earlier HandleAsyncBegin. A count below zero is also not zero, so the
  // handle would still read as loading.
  record->asyncCount -= 1;
  return 0;
}

int HandleSetDeleteNotify(Handle handle, int* notify) {
  HandleRecord* record = Validate(handle);
  if (record == nullptr) return -1;
  // The int is written at release, so it must stay valid until then or be replaced here first;
  // null turns the notice off.
  record->deleteNotify = notify;
  return 0;
}

int HandleResizeRecord(Handle handle, int newSize) {
  HandleRecord* record = Validate(handle);
  if (record == nullptr || newSize < static_cast<int>(sizeof(HandleRecord))) return -1;
  if (newSize == record->size) return 0;

  HandleManager& m = HandleKindManager(KindOf(handle));
  Guard guard(m.lock);
  auto* moved = static_cast<HandleRecord*>(MEM_REALLOC(record, static_cast<size_t>(newSize)));
  // The slot still holds the old address at this point, and its size is unchanged.
  if (moved == nullptr) return -1;
  // A moved record leaves its old address in the slot, in its own node and in both neighbours; the
  // four lines put these right. Record pointers a caller took before the call are no longer valid.
  if (moved != record) {
    m.slots[IndexOf(m, handle)] = moved;
    moved->node.record = moved;
    moved->node.prev->next = &moved->node;
    moved->node.next->prev = &moved->node;
  }
  moved->size = newSize;
  return 0;
}

int HandleRelease(Handle handle) {
  if (handle < 0) return -1;
  HandleManager& m = HandleKindManager(KindOf(handle));
  if (!m.initialised) return -1;
  // A unique_lock, since the wait below has to give the lock up for a time. The handle is
  // validated under it, so two threads cannot both delete the record.
  std::unique_lock<std::recursive_mutex> guard(m.lock);
  HandleRecord* record = Validate(handle);
  if (record == nullptr) return -1;

  if (record->deleteNotify != nullptr) *record->deleteNotify = -1;

  if (record->asyncCount != 0) {
    if (CancelAsync(record)) {
      record->asyncCount = 0;
    } else {
      // The loader is working on it: let it finish, without the lock.
      guard.unlock();
      while (record->asyncCount != 0) {
        if (Events().runOneAsyncStep != nullptr) Events().runOneAsyncStep();
        std::this_thread::yield();
      }
      guard.lock();
      record = Validate(handle);
      if (record == nullptr) return 0;  // deleted meanwhile by another thread
    }
  }

  // Runs while the record is still whole and listed, as the callback may need its data. On 1 the
  // record stays in the table and the handle remains valid, yet the result is 0 as for a deletion.
  if (m.onDelete != nullptr && m.onDelete(record) == 1) return 0;

  int index = IndexOf(m, handle);
  // The node lies inside the record, so it must leave the list before the memory is freed.
  Unlink(record->node);
  MemFree(record);
  m.slots[index] = nullptr;
  m.count -= 1;

  if (m.count == 0) {
    m.lowestIndex = m.highestIndex = 0;
  } else if (index == m.highestIndex) {
    // Walks down to the next used slot: with 2, 5 and 9 in use, releasing 9 makes 5 the highest. A
    // record is still left, so the walk finds one.
    int i = index - 1;
    while (i > 0 && m.slots[i] == nullptr) --i;
    m.highestIndex = i;
  } else if (index == m.lowestIndex) {
    int i = index + 1;
    while (i < m.maximum - 1 && m.slots[i] == nullptr) ++i;
    m.lowestIndex = i;
  }
  return 0;
}

int HandleReleaseAll(int kind, HandleKeepFilter keep) {
  if (!IsKind(kind) || !HandleKindManager(kind).initialised) return -1;
  HandleManager& m = HandleKindManager(kind);

  {
    Guard guard(m.lock);
    // Withdraws the waiting requests first, so that they cannot start while the second loop waits
    // for a load already running. The filter is asked in both loops and has to answer the same
    // each time.
    for (int i = m.lowestIndex; i <= m.highestIndex && m.count > 0; ++i) {
      HandleRecord* record = m.slots[i];
      if (record == nullptr || (keep != nullptr && keep(record) != 0)) continue;
      if (record->asyncCount != 0 && CancelAsync(record)) record->asyncCount = 0;
    }
  }

  // No lock is held across this loop, for the same reason as in HandleKindTerminate. The limits
  // are read again on each turn because HandleRelease moves them; a record its callback keeps
  // alive is passed over, as i only goes up.
  for (int i = m.lowestIndex; m.count > 0 && i <= m.highestIndex; ++i) {
    HandleRecord* record = m.slots[i];
    if (record == nullptr || (keep != nullptr && keep(record) != 0)) continue;
    HandleRelease(record->handle);
  }
  return 0;
}

}  // namespace mirel
