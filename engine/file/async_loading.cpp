#include "engine/file/async_loading.h"

#include <windows.h>

#include <cstring>

#include "engine/core/engine_config.h"
#include "engine/core/clock.h"
#include "engine/core/handles.h"
#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/core/fatal_error.h"
#include "engine/core/system_libraries.h"
#include "engine/core/engine_events.h"
#include "engine/core/engine_state.h"
#include "include/mirel.h"

namespace mirel {

namespace {

const char* const TEXT_REQUEST_MEMORY = "非同期読み込みデータを格納するメモリ領域 %dByte の確保に失敗しました";
const char* const TEXT_TOO_MANY_REQUESTS = "非同期読み込みデータの数が許容量を越えました終了します";
const char* const TEXT_TOO_MANY_CALLS =
    "非同期読み込みスレッドからメインスレッドへの処理依頼数が許容量を越えました終了します";
const char* const TEXT_CALL_FROM_OTHER_THREAD =
    "非同期読み込みスレッド以外からメインスレッドへの処理依頼が行われました";

// Time the main thread gives queued calls per frame: the tick difference
// must stay within this.
constexpr int MAIN_CALL_BUDGET_MS = 2;

struct AsyncWorker {
  LPTHREAD_START_ROUTINE threadFunction;
  void* argument;
  HANDLE thread;
  DWORD threadId;
  int ended;
  int busy;            // running a request
  int waitingForMain;  // a MainThreadCall of it is queued or running
  int suspended;
  int suspendTime;
  AsyncRequest* current;
};

struct AsyncPool {
  CRITICAL_SECTION lock;
  bool lockReady;
  bool started;
  volatile LONG ending;
  DWORD mainThreadId;
  int runningLimit;
  int running;
  AsyncWorker workers[ASYNC_WORKER_COUNT];
  int workerCount;  // made so far; workers[0 .. workerCount) have threads
  AsyncRequest* requests[ASYNC_REQUEST_MAX];
  int requestCount;
  int highWater;  // one past the highest slot in use
  MainThreadCall* calls[ASYNC_MAIN_CALL_MAX];
  int callCount;
};

AsyncPool gPool;

struct PoolLock {
  PoolLock() { EnterCriticalSection(&gPool.lock); }
  ~PoolLock() { LeaveCriticalSection(&gPool.lock); }
  PoolLock(const PoolLock&) = delete;
  PoolLock& operator=(const PoolLock&) = delete;
};

void EnsureLock() {
  if (!gPool.lockReady) {
    InitializeCriticalSection(&gPool.lock);
    gPool.lockReady = true;
  }
}

// Ends the program from inside the pool: the lock is given up first so that
// the shut-down can stop the other workers.
[[noreturn]] void FatalFromPool(const char* text, int lockDepth) {
  for (int i = 0; i < lockDepth; ++i) LeaveCriticalSection(&gPool.lock);
  FatalError(text);
}

int CurrentWorker() {
  const DWORD id = GetCurrentThreadId();
  for (int i = 0; i < ASYNC_WORKER_COUNT; ++i) {
    if (gPool.workers[i].thread != nullptr && gPool.workers[i].threadId == id) return i;
  }
  return -1;
}

bool Wakeable(const AsyncWorker& w) {
  return w.thread != nullptr && !w.ended && w.suspended && !w.waitingForMain;
}

// A suspended worker whose request was interrupted by a main-thread call
// that has run: the one whose request was queued earliest.
int ReadyBusyWorker() {
  int chosen = -1;
  for (int i = 0; i < ASYNC_WORKER_COUNT; ++i) {
    const AsyncWorker& w = gPool.workers[i];
    if (!Wakeable(w) || !w.busy || w.current == nullptr) continue;
    if (chosen == -1 || w.current->queueTime < gPool.workers[chosen].current->queueTime) chosen = i;
  }
  return chosen;
}

DWORD WINAPI WorkerMain(void* argument);
AsyncRequest* OldestWaitingRequest();

// Adds a suspended worker to the pool (under the lock); false when the pool
// is full or the system refuses a thread.
bool MakeWorker() {
  if (gPool.workerCount >= ASYNC_WORKER_COUNT) return false;
  const int index = gPool.workerCount;
  AsyncWorker& w = gPool.workers[index];
  w = AsyncWorker{};
  w.threadFunction = WorkerMain;
  w.argument = reinterpret_cast<void*>(static_cast<intptr_t>(index));
  // Made suspended: it starts with its first work.
  w.thread = CreateThread(nullptr, Config().file.asyncWorkerStackBytes, w.threadFunction, w.argument, CREATE_SUSPENDED,
                          &w.threadId);
  if (w.thread == nullptr) return false;
  SetThreadPriority(w.thread, THREAD_PRIORITY_LOWEST);
  w.suspended = 1;
  w.suspendTime = NowMilliseconds();
  gPool.workerCount += 1;
  return true;
}

// Requests no worker has taken, less the workers running without a request
// (resumed for one, they have not marked it started yet).
int UnclaimedRequests() {
  int waiting = 0;
  for (int i = 0; i < gPool.highWater; ++i) {
    if (gPool.requests[i] != nullptr && !gPool.requests[i]->started) ++waiting;
  }
  for (int i = 0; i < gPool.workerCount; ++i) {
    const AsyncWorker& w = gPool.workers[i];
    if (w.thread != nullptr && !w.ended && !w.suspended && !w.busy) --waiting;
  }
  return waiting;
}

// The idle worker suspended longest, or a new one while the pool has room:
// one for each request still unclaimed (all of them while the pool ends, so
// that every worker sees the end).
int IdleWorker() {
  if (!gPool.ending && UnclaimedRequests() <= 0) return -1;
  int chosen = -1;
  for (int i = 0; i < ASYNC_WORKER_COUNT; ++i) {
    const AsyncWorker& w = gPool.workers[i];
    if (!Wakeable(w) || w.busy) continue;
    if (chosen == -1 || w.suspendTime - gPool.workers[chosen].suspendTime < 0) chosen = i;
  }
  if (chosen == -1 && !gPool.ending && MakeWorker()) chosen = gPool.workerCount - 1;
  return chosen;
}

// Resumes the worker; false when the system refused. A worker that has
// marked itself suspended but not yet stopped is tried again until it has
// (it needs no lock to get there).
bool Resume(int index) {
  AsyncWorker& w = gPool.workers[index];
  for (;;) {
    const DWORD previous = ResumeThread(w.thread);
    if (previous == static_cast<DWORD>(-1)) return false;
    if (previous > 0) break;
    SwitchToThread();
  }
  w.suspended = 0;
  gPool.running += 1;
  return true;
}

void WakeWorkers(int extra, bool idleToo) {
  PoolLock lock;
  while (gPool.running < extra + gPool.runningLimit) {
    int chosen = ReadyBusyWorker();
    if (chosen == -1 && idleToo) chosen = IdleWorker();
    if (chosen == -1 || !Resume(chosen)) return;
  }
}

void RemoveRequest(int slot) {
  gPool.requests[slot] = nullptr;
  gPool.requestCount -= 1;
  if (gPool.requestCount == 0) {
    gPool.highWater = 0;
  } else if (slot == gPool.highWater - 1) {
    while (gPool.highWater > 0 && gPool.requests[gPool.highWater - 1] == nullptr) gPool.highWater -= 1;
  }
}

// The oldest request no worker has taken (among equal times the later slot).
AsyncRequest* OldestWaitingRequest() {
  AsyncRequest* chosen = nullptr;
  for (int i = 0; i < gPool.highWater; ++i) {
    AsyncRequest* r = gPool.requests[i];
    if (r == nullptr || r->started) continue;
    if (chosen == nullptr || r->queueTime - chosen->queueTime <= 0) chosen = r;
  }
  return chosen;
}

void RunRequests(AsyncWorker& self) {
  while (!gPool.ending) {
    AsyncRequest* request;
    {
      PoolLock lock;
      request = gPool.requestCount > 0 ? OldestWaitingRequest() : nullptr;
      if (request == nullptr) return;
      request->started = 1;
      self.busy = 1;
      self.current = request;
    }
    request->function(request);
    {
      // Freed before it stops counting as pending: once PendingAsyncCount
      // reads 0, nothing of any request is still held.
      PoolLock lock;
      RemoveRequest(request->number);
      FreeAsyncRequest(request);
      self.busy = 0;
      self.current = nullptr;
    }
  }
}

DWORD WINAPI WorkerMain(void* argument) {
  AsyncWorker& self = gPool.workers[reinterpret_cast<intptr_t>(argument)];
  bool com = false, comTried = false;
  while (!gPool.ending) {
    // Sound decoding may go through COM objects. COM is set up with the first
    // work, not at start: 32 threads setting it up at once slowed start-up.
    if (!comTried) {
      comTried = true;
      com = SystemLibraries().CoInitializeEx != nullptr &&
            SUCCEEDED(SystemLibraries().CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    }
    RunRequests(self);
    // Nothing left to start: hand the processor to a worker that can go on
    // with an interrupted request. Idle workers are left asleep; waking them
    // here made idle workers wake each other in a ring for as long as a
    // request waited on the main thread.
    WakeWorkers(1, false);
    {
      PoolLock lock;
      if (gPool.ending) break;
      // A request queued since this worker looked was left to it (it counted
      // as about to take one): it takes it rather than sleep.
      if (OldestWaitingRequest() != nullptr) continue;
      self.suspended = 1;
      self.suspendTime = NowMilliseconds();
      gPool.running -= 1;
    }
    SuspendThread(GetCurrentThread());
  }
  if (com && SystemLibraries().CoUninitialize) SystemLibraries().CoUninitialize();
  PoolLock lock;
  self.ended = 1;
  gPool.running -= 1;
  return 0;
}

int CancelForHandle(int number) {
  {
    PoolLock lock;
    if (number < 0 || number >= ASYNC_REQUEST_MAX || gPool.requests[number] == nullptr) return -1;
    if (gPool.requests[number]->handleCount > 1) return -2;
  }
  return CancelAsyncRequest(number, 1);
}

void RunOneStep() {
  RunMainThreadCalls();
}

}  // namespace

int AsyncLoadingEnabled(void) {
  return Config().file.asyncLoading && gPool.started && !gPool.ending ? 1 : 0;
}

int AsyncRunningLimit(void) {
  return gPool.runningLimit;
}

int AsyncWorkersMade(void) {
  if (!gPool.lockReady) return 0;
  PoolLock lock;
  return gPool.workerCount;
}

int StartAsyncLoading(int processors) {
  EnsureLock();
  if (gPool.started) return 0;
  gPool.ending = 0;
  gPool.mainThreadId = GetCurrentThreadId();
  gPool.runningLimit = processors > 1 ? processors - 1 : 1;
  gPool.running = 0;
  gPool.workerCount = 0;
  gPool.requestCount = gPool.highWater = gPool.callCount = 0;
  // One worker now, so that loading can always go on; the others are made
  // as work waits for them (each thread costs milliseconds to make).
  bool made;
  {
    PoolLock lock;
    made = MakeWorker();
  }
  if (!made) return -1;
  gPool.started = true;
  return 0;
}

void StopAsyncLoading(void) {
  if (!gPool.started) return;
  InterlockedExchange(&gPool.ending, 1);
  const int self = CurrentWorker();
  for (int i = 0; i < ASYNC_WORKER_COUNT; ++i) {
    AsyncWorker& w = gPool.workers[i];
    if (w.thread == nullptr || i == self) continue;
    while (!w.ended) {
      RunMainThreadCalls();
      {
        PoolLock lock;
        if (gPool.running == 0) WakeWorkers(0, true);
      }
      Sleep(1);
    }
    CloseHandle(w.thread);
    w.thread = nullptr;
  }
  // Requests no worker took are dropped: their handles were deleted before.
  PoolLock lock;
  for (int i = 0; i < gPool.highWater; ++i) {
    if (gPool.requests[i] != nullptr) FreeAsyncRequest(gPool.requests[i]);
    gPool.requests[i] = nullptr;
  }
  gPool.requestCount = gPool.highWater = gPool.callCount = 0;
  gPool.started = false;
}

AsyncRequest* AllocAsyncRequest(AsyncRequestFunction function, int parameterSize) {
  const int total = static_cast<int>(sizeof(AsyncRequest)) + parameterSize;
  auto* request = static_cast<AsyncRequest*>(MEM_ALLOC(static_cast<size_t>(total)));
  if (request == nullptr) {
    LogWriteFormat(TEXT_REQUEST_MEMORY, total);
    return nullptr;
  }
  *request = AsyncRequest{};
  request->number = -1;
  request->function = function;
  request->parameterSize = parameterSize;
  return request;
}

uint8_t* AsyncRequestParameters(AsyncRequest* request) {
  return reinterpret_cast<uint8_t*>(request + 1);
}

void FreeAsyncRequest(AsyncRequest* request) {
  MemFree(request);
}

int QueueAsyncRequest(AsyncRequest* request, const int* handles, int handleCount) {
  PoolLock lock;
  if (gPool.requestCount >= ASYNC_REQUEST_MAX) FatalFromPool(TEXT_TOO_MANY_REQUESTS, 1);
  int slot = gPool.highWater;
  if (slot >= ASYNC_REQUEST_MAX) {
    slot = 0;
    while (gPool.requests[slot] != nullptr) ++slot;  // one is free: count < maximum
  }
  request->number = slot;
  request->started = 0;
  request->queueTime = NowMilliseconds();
  request->handleCount = handleCount;
  gPool.requests[slot] = request;
  gPool.requestCount += 1;
  if (slot == gPool.highWater) gPool.highWater += 1;
  for (int i = 0; i < handleCount; ++i) HandleAsyncBegin(handles[i], slot);
  WakeWorkers(0, true);
  return 0;
}

int CancelAsyncRequest(int number, int onlyIfNotStarted) {
  (void)onlyIfNotStarted;  // a started request is never withdrawn: its worker owns it
  AsyncRequest* request;
  {
    PoolLock lock;
    if (number < 0 || number >= ASYNC_REQUEST_MAX || gPool.requests[number] == nullptr) return -1;
    request = gPool.requests[number];
    if (request->started) return -2;
    RemoveRequest(number);
  }
  FreeAsyncRequest(request);
  return 0;
}

int CallOnMainThread(MainThreadCall* call) {
  EnterCriticalSection(&gPool.lock);
  if (gPool.callCount >= ASYNC_MAIN_CALL_MAX) FatalFromPool(TEXT_TOO_MANY_CALLS, 1);
  // Checked before queueing, so that the shut-down this ends in never runs
  // a call whose caller is not waiting for it.
  const int index = CurrentWorker();
  if (index == -1) FatalFromPool(TEXT_CALL_FROM_OTHER_THREAD, 1);
  AsyncWorker& self = gPool.workers[index];
  call->result = 0;
  call->worker = index;
  gPool.calls[gPool.callCount++] = call;
  self.waitingForMain = 1;
  WakeWorkers(1, true);
  self.suspended = 1;
  self.suspendTime = NowMilliseconds();
  gPool.running -= 1;
  LeaveCriticalSection(&gPool.lock);
  SuspendThread(GetCurrentThread());
  return call->result;
}

int RunMainThreadCalls(void) {
  if (!gPool.started) return 0;
  if (GetCurrentThreadId() != gPool.mainThreadId) return -1;
  PoolLock lock;
  const int begin = NowMilliseconds();
  // One call at a time leaves the queue before it runs, so a call that
  // itself works the queue (deleting a handle that is loading) finds it whole.
  while (gPool.callCount > 0 && NowMilliseconds() - begin <= MAIN_CALL_BUDGET_MS) {
    MainThreadCall* call = gPool.calls[0];
    gPool.callCount -= 1;
    std::memmove(&gPool.calls[0], &gPool.calls[1], sizeof(gPool.calls[0]) * static_cast<size_t>(gPool.callCount));
    LeaveCriticalSection(&gPool.lock);
    const int result = call->function(call);
    EnterCriticalSection(&gPool.lock);
    call->result = result;
    gPool.workers[call->worker].waitingForMain = 0;
    WakeWorkers(0, true);
  }
  int wanted = gPool.runningLimit == 1 ? 1 : gPool.runningLimit - 1;
  if (wanted > gPool.requestCount) wanted = gPool.requestCount;
  while (gPool.requestCount > 0 && gPool.running < wanted) {
    const int before = gPool.running;
    WakeWorkers(0, true);
    if (gPool.running == before) break;
  }
  return 0;
}

int PendingAsyncCount(void) {
  if (!gPool.lockReady) return 0;
  PoolLock lock;
  return gPool.requestCount;
}

int AsyncRequestState(int number) {
  if (!gPool.lockReady || number < 0 || number >= ASYNC_REQUEST_MAX) return -1;
  PoolLock lock;
  const AsyncRequest* request = gPool.requests[number];
  return request == nullptr ? -1 : request->started ? 1 : 0;
}

void WakeWorker(int extra) {
  WakeWorkers(extra, true);
}

void InstallAsyncLoading(void) {
  EnsureLock();
  // Entries already set are kept: a program (or a test) may stand in its own pool.
  EngineEvents& e = Events();
  if (e.runMainThreadCalls == nullptr && e.pendingAsyncCount == nullptr) {
    e.runMainThreadCalls = RunMainThreadCalls;
    e.pendingAsyncCount = PendingAsyncCount;
  }
  e.cancelAsyncRequest = CancelForHandle;
  e.runOneAsyncStep = RunOneStep;
}

}  // namespace mirel

using namespace mirel;

int SetAsyncLoading(int on) {
  Config().file.asyncLoading = on != 0;
  return 0;
}

int GetPendingAsyncCount(void) {
  return EngineStarted() ? PendingAsyncCount() : -1;
}
