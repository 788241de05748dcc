#include "engine/core/engine_lock.h"

#include <windows.h>

namespace mirel {

namespace {

struct QueueEntry {
  DWORD threadId;  // 0 when the entry is free
  HANDLE event;    // manual reset, made when the entry is first used and kept for the lock's lifetime
};

struct EngineLock {
  bool created;
  bool owned;
  DWORD owner;  // (DWORD)-1 when free
  int depth;
  QueueEntry queue[ENGINE_LOCK_QUEUE_SIZE];
  int queueLength;
  CRITICAL_SECTION guard;
};

EngineLock gLock;
INIT_ONCE gCreateOnce = INIT_ONCE_STATIC_INIT;

// Threads inside EngineLockEnter (waiting or about to return), or
// LOCK_CLOSING while EngineLockDestroy takes the lock apart: arrivals then
// wait until it is made again. Kept outside the lock, which it guards.
constexpr LONG LOCK_CLOSING = -0x40000000;
volatile LONG gThreadsEntering = 0;

void ArriveAtEnter() {
  for (;;) {
    const LONG now = gThreadsEntering;
    if (now >= 0 && InterlockedCompareExchange(&gThreadsEntering, now + 1, now) == now) return;
    Sleep(now < 0 ? 1 : 0);
  }
}

BOOL CALLBACK CreateLock(PINIT_ONCE, PVOID, PVOID*) {
  // Events are made as waiters need them: making all of them here cost a
  // system call each, over a hundred milliseconds of every start-up.
  for (QueueEntry& entry : gLock.queue) entry = QueueEntry{0, nullptr};
  InitializeCriticalSection(&gLock.guard);
  gLock.owned = false;
  gLock.owner = static_cast<DWORD>(-1);
  gLock.depth = 0;
  gLock.queueLength = 0;
  gLock.created = true;
  return TRUE;
}

// Removes the first waiter; its event moves to the freed last entry.
void PopFirstWaiter() {
  HANDLE event = gLock.queue[0].event;
  for (int i = 1; i < gLock.queueLength; i++) gLock.queue[i - 1] = gLock.queue[i];
  gLock.queueLength--;
  gLock.queue[gLock.queueLength].threadId = 0;
  gLock.queue[gLock.queueLength].event = event;
}

}  // namespace

void EngineLockEnter(void) {
  ArriveAtEnter();
  InitOnceExecuteOnce(&gCreateOnce, CreateLock, nullptr, nullptr);
  const DWORD self = GetCurrentThreadId();
  for (;;) {
    EnterCriticalSection(&gLock.guard);
    const bool mine = gLock.owned && gLock.owner == self;
    const bool freeNoWaiters = !gLock.owned && gLock.queueLength == 0;
    const bool freeAndFirst = !gLock.owned && gLock.queueLength > 0 && gLock.queue[0].threadId == self;
    if (mine || freeNoWaiters || freeAndFirst) {
      if (freeAndFirst) PopFirstWaiter();
      gLock.depth++;
      gLock.owned = true;
      gLock.owner = self;
      LeaveCriticalSection(&gLock.guard);
      InterlockedDecrement(&gThreadsEntering);
      return;
    }
    if (gLock.queueLength >= ENGINE_LOCK_QUEUE_SIZE) {
      LeaveCriticalSection(&gLock.guard);
      Sleep(1);
      continue;
    }
    // A thread already queued (woken but overtaken) keeps its place.
    int slot = -1;
    for (int i = 0; i < gLock.queueLength; i++) {
      if (gLock.queue[i].threadId == self) slot = i;
    }
    if (slot < 0) {
      QueueEntry& entry = gLock.queue[gLock.queueLength];
      if (entry.event == nullptr) entry.event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
      if (entry.event == nullptr) {
        // No event to wait on: try again shortly without a place in the queue.
        LeaveCriticalSection(&gLock.guard);
        Sleep(1);
        continue;
      }
      slot = gLock.queueLength++;
      entry.threadId = self;
    }
    HANDLE event = gLock.queue[slot].event;
    LeaveCriticalSection(&gLock.guard);
    WaitForSingleObject(event, INFINITE);
    ResetEvent(event);
  }
}

void EngineLockLeave(void) {
  if (!gLock.created) return;
  EnterCriticalSection(&gLock.guard);
  HANDLE wake = nullptr;
  if (gLock.depth == 1) {
    gLock.owned = false;
    gLock.owner = static_cast<DWORD>(-1);
    if (gLock.queueLength > 0) wake = gLock.queue[0].event;
  }
  if (gLock.depth > 0) gLock.depth--;
  // Set under the guard: once the woken thread is through, the lock may be
  // taken apart, event included.
  if (wake != nullptr) SetEvent(wake);
  LeaveCriticalSection(&gLock.guard);
  if (wake != nullptr) Sleep(0);
}

void EngineLockDestroy(void) {
  if (!gLock.created) return;
  // Waiters woken by the last leave still reset their event and enter the
  // guard: the lock goes only when no thread is inside Enter and none holds
  // it. A caller that holds it itself (a fatal error under the lock) leaves
  // it as it is: the process is ending, and its waiters would wait for ever.
  const DWORD self = GetCurrentThreadId();
  for (;;) {
    if (InterlockedCompareExchange(&gThreadsEntering, LOCK_CLOSING, 0) == 0) {
      EnterCriticalSection(&gLock.guard);
      const bool held = gLock.owned;
      const bool heldBySelf = held && gLock.owner == self;
      LeaveCriticalSection(&gLock.guard);
      if (!held) break;
      InterlockedExchange(&gThreadsEntering, 0);
      if (heldBySelf) return;
    } else {
      EnterCriticalSection(&gLock.guard);
      const bool heldBySelf = gLock.owned && gLock.owner == self;
      LeaveCriticalSection(&gLock.guard);
      if (heldBySelf) return;
    }
    Sleep(1);
  }
  for (QueueEntry& entry : gLock.queue) {
    if (entry.event) CloseHandle(entry.event);
    entry.event = nullptr;
  }
  DeleteCriticalSection(&gLock.guard);
  gLock.created = false;
  gCreateOnce = INIT_ONCE_STATIC_INIT;
  InterlockedExchange(&gThreadsEntering, 0);
}

}  // namespace mirel
