// The handle manager: one table of slots per handle kind.
//
// A handle is a non-negative int: kind in bits 26-30, then the check number,
// then the slot index in the lowest bits; -1 means none. The index takes as
// many bits as the kind's number of slots needs (15 for 32768 slots, 6 for
// 40) and the check number the rest of bits 0-25, so a kind with few slots
// has long check numbers. Each kind's subsystem sets its kind up with its
// record size and create/delete callbacks; records begin with HandleRecord
// and are zero-filled tracked allocations.
//
// New handles take the free slots in turn, from where the last one was put
// on to the end of the table and round again; each round gives a new check
// number to every slot it hands out. A deleted handle's value therefore comes
// back only after its slot has been handed out once in every check number:
// at least 2^(26 - index bits) creations, and slots × that many (over 2^25)
// while the table is far from full. Creation, deletion and resizing hold the
// kind's lock; validation takes none.
#pragma once

#include <cstdint>
#include <mutex>

namespace mirel {

using Handle = int;

constexpr Handle HANDLE_NONE = -1;
constexpr int HANDLE_KIND_COUNT = 32;
constexpr int HANDLE_KIND_SHIFT = 26;
constexpr int HANDLE_KIND_MASK = 0x7C000000;
constexpr int HANDLE_MAX_SLOTS = 0x10000;  // so that check numbers keep at least 10 bits

enum HandleKind : int {
  HANDLE_KIND_IMAGE = 1,
  HANDLE_KIND_SOFT_IMAGE = 2,
  HANDLE_KIND_SOUND = 3,
  HANDLE_KIND_SOFT_SOUND = 4,
  HANDLE_KIND_MUSIC = 5,
  HANDLE_KIND_MOVIE = 6,
  HANDLE_KIND_MASK_IMAGE = 7,
  HANDLE_KIND_FONT = 8,
  HANDLE_KIND_FONT_FILE = 9,
  HANDLE_KIND_SHADER = 12,
  HANDLE_KIND_MODEL_BASE = 13,
  HANDLE_KIND_MODEL = 14,
  HANDLE_KIND_VERTEX_BUFFER = 15,
  HANDLE_KIND_INDEX_BUFFER = 16,
  HANDLE_KIND_FILE = 17,
};

struct HandleRecord;

struct HandleListNode {
  int handle;  // -1 in the sentinels
  HandleRecord* record;
  HandleListNode* next;
  HandleListNode* prev;
};

// Common header of every handle's record; the kind's own data follows it.
struct HandleRecord {
  int check;
  int handle;
  int size;           // size the record was allocated with
  int* deleteNotify;  // receives -1 when the handle is deleted
  int asyncCount;     // asynchronous operations pending on the object
  int asyncRequest;   // number of the last asynchronous request for it
  HandleListNode node;
};

using HandleCreateCallback = void (*)(HandleRecord* record);
// Returns 1 to keep the handle alive.
using HandleDeleteCallback = int (*)(HandleRecord* record);
// Returns non-zero for records HandleReleaseAll must keep.
using HandleKeepFilter = int (*)(HandleRecord* record);

struct HandleManager {
  bool initialised;
  HandleRecord** slots;     // `maximum` entries, empty slots null
  HandleListNode listHead;  // live records, oldest first, between two sentinels
  HandleListNode listTail;
  int kindMask;
  int recordSize;
  int maximum;
  int count;
  int lowestIndex;
  int highestIndex;
  int indexBits;     // bits of the slot index; the check number lies above them
  int nextIndex;     // where the search for a free slot goes on
  int checkCounter;  // check number of the current round of slots; survives termination
  std::recursive_mutex lock;
  HandleCreateCallback onCreate;
  HandleDeleteCallback onDelete;
  char name[64];  // kind name for messages (code page 932)
};

// The manager of one kind (0 .. HANDLE_KIND_COUNT - 1).
HandleManager& HandleKindManager(int kind);

// Name and number of slots of the kinds the engine sets up; null for kinds
// it does not use.
struct HandleKindInfo {
  const char* name;
  int maximum;
};
const HandleKindInfo* HandleKindDefaults(int kind);

int HandleKindInit(int kind, int recordSize, int maximum, HandleCreateCallback onCreate, HandleDeleteCallback onDelete,
                   const char* name);
// HandleKindInit with the name and maximum of HandleKindDefaults(kind).
int HandleKindInitStandard(int kind, int recordSize, HandleCreateCallback onCreate, HandleDeleteCallback onDelete);
int HandleKindTerminate(int kind);

Handle HandleCreate(int kind, Handle requested);
// The slot index and check number of a handle of a kind that is set up; -1
// for -1 and for handles of a kind that is not.
int HandleSlotIndex(Handle handle);
int HandleCheckNumber(Handle handle);
HandleRecord* HandleLookup(Handle handle);
// HandleLookup of a value a game passed for a handle of `kind`: null for
// any other value (-1, another kind, stale), and then the thread's last error
// says the handle is invalid.
HandleRecord* HandleLookupOfKind(Handle handle, int kind);
int HandleIsLoading(Handle handle);
int HandleAsyncBegin(Handle handle, int request);
int HandleAsyncEnd(Handle handle);
int HandleSetDeleteNotify(Handle handle, int* notify);
int HandleResizeRecord(Handle handle, int newSize);
int HandleRelease(Handle handle);
int HandleReleaseAll(int kind, HandleKeepFilter keep);

}  // namespace mirel
