// The handle manager: one table of slots per handle kind.
//
// A handle is a non-negative int: kind in bits 26-30, check number in bits
// 16-25, slot index in bits 0-15; -1 means none. Each kind's subsystem sets
// its kind up with its record size and create/delete callbacks; records
// begin with HandleRecord and are zero-filled tracked allocations. A deleted
// handle's slot may be reused at once, but the new occupant gets another check
// number, so stale values are refused. Creation, deletion and resizing hold
// the kind's lock; validation takes none.
#pragma once

#include <cstdint>
#include <mutex>

using Handle = int;

constexpr Handle HANDLE_NONE = -1;
constexpr int HANDLE_KIND_COUNT = 32;
constexpr int HANDLE_KIND_SHIFT = 26;
constexpr int HANDLE_CHECK_SHIFT = 16;
constexpr int HANDLE_KIND_MASK = 0x7C000000;
constexpr int HANDLE_CHECK_MASK = 0x03FF0000;
constexpr int HANDLE_INDEX_MASK = 0x0000FFFF;
constexpr int HANDLE_CHECK_LIMIT = 1023;  // check numbers run 0..1022
constexpr int HANDLE_MAX_SLOTS = 0x10000;

enum HandleKind : int {
  HANDLE_KIND_IMAGE = 1,
  HANDLE_KIND_SOFT_IMAGE = 2,
  HANDLE_KIND_SOUND = 3,
  HANDLE_KIND_SOFT_SOUND = 4,
  HANDLE_KIND_MUSIC = 5,
  HANDLE_KIND_MOVIE = 6,
  HANDLE_KIND_MASK_IMAGE = 7,
  HANDLE_KIND_FONT = 8,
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
  int checkCounter;  // last check number handed out; survives termination
  std::recursive_mutex lock;
  HandleCreateCallback onCreate;
  HandleDeleteCallback onDelete;
  char name[64];  // kind name for messages (code page 932)
};

extern HandleManager gHandleKinds[HANDLE_KIND_COUNT];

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
HandleRecord* HandleLookup(Handle handle);
int HandleIsLoading(Handle handle);
int HandleAsyncBegin(Handle handle, int request);
int HandleAsyncEnd(Handle handle);
int HandleSetDeleteNotify(Handle handle, int* notify);
int HandleResizeRecord(Handle handle, int newSize);
int HandleRelease(Handle handle);
int HandleReleaseAll(int kind, HandleKeepFilter keep);
