// The asynchronous loading pool: up to 32 worker threads (made as queued work
// waits for them) that carry out queued loads, handing every step that needs
// the main thread (device work) to it through a queue the message pump works
// off, at most about 2 ms per frame.
//
// Off by default; SetAsyncLoading(1) makes LoadImageHandle, LoadImageDivided,
// LoadSoundHandle and CreateFontHandle queue their work and return the handle
// at once (it refuses use until HandleIsLoading gives 0). Workers suspend and
// resume themselves with the system's thread suspension; one lock guards the
// pool, the request table and the main-thread queue.
#pragma once

#include <cstddef>

#include "engine/file/async_params.h"
#include "include/mirel.h"  // SetAsyncLoading

namespace mirel {

constexpr int ASYNC_WORKER_COUNT = 32;
constexpr int ASYNC_REQUEST_MAX = 0x8000;
constexpr int ASYNC_MAIN_CALL_MAX = 0x8000;

struct AsyncRequest;
using AsyncRequestFunction = void (*)(AsyncRequest* request);

// Header of a queued load; its packed parameters follow it.
struct AsyncRequest {
  int number;     // its slot in the request table
  int started;    // a worker has taken it
  int queueTime;  // milliseconds
  AsyncRequestFunction function;
  // Handles that wait for it; with more than one (a divided picture) the
  // request is never withdrawn, since withdrawing it for one cell would leave
  // the others loading for ever: deleting a cell waits for the load instead.
  int handleCount;
  int parameterSize;
};

struct MainThreadCall;
using MainThreadFunction = int (*)(MainThreadCall* call);

// A step a worker asks the main thread to carry out; callers put it first in
// a record of their own that holds the step's arguments.
struct MainThreadCall {
  MainThreadFunction function;
  int worker;
  int result;
};

int AsyncLoadingEnabled(void);

// Settings (Config().file, engine_config.h): asyncLoading, off by default, is
// what SetAsyncLoading sets; asyncWorkerStackBytes, read when the pool
// starts, 0 by default (the system's default stack for each worker).

// Starts the pool with its first worker (a start-up step): 0, or -1 when the
// thread cannot be made. Later workers that cannot be made are done without.
int StartAsyncLoading(int processors);
void StopAsyncLoading(void);
// The running-workers limit the pool chose at start-up (processors - 1, at least 1).
int AsyncRunningLimit(void);
// Worker threads made since the pool started: at most one more than were
// idle for each request that waited for a worker.
int AsyncWorkersMade(void);

// A request with room for `parameterSize` bytes of packed parameters, or
// null (logged) when the memory cannot be had.
AsyncRequest* AllocAsyncRequest(AsyncRequestFunction function, int parameterSize);
uint8_t* AsyncRequestParameters(AsyncRequest* request);
void FreeAsyncRequest(AsyncRequest* request);
// Queues the request and marks the handles as loading with its number, in
// one step under the pool's lock so no worker can finish it before they are
// marked. Returns 0; the program ends when the table is full.
int QueueAsyncRequest(AsyncRequest* request, const int* handles = nullptr, int handleCount = 0);
// 0 withdrawn and freed, -2 already started (with onlyIfNotStarted), -1 no such request.
int CancelAsyncRequest(int number, int onlyIfNotStarted);
// Workers only: runs the call on the main thread and returns its result.
int CallOnMainThread(MainThreadCall* call);
// Main thread only (-1 elsewhere): runs the queued calls for about 2 ms and
// keeps workers busy. Returns 0.
int RunMainThreadCalls(void);
int PendingAsyncCount(void);
// -1 no such request, 0 queued, 1 taken by a worker.
int AsyncRequestState(int number);
// Resumes workers while fewer than `extra` + the limit run.
void WakeWorker(int extra);
// Installs the pool's entries in the window's and the handle manager's hooks.
void InstallAsyncLoading(void);

// Packs a request in two passes: `pack(ParamPacker*)` is called once to
// count and once to write. Null when packing or the allocation fails.
template <typename Pack>
AsyncRequest* MakeAsyncRequest(AsyncRequestFunction function, Pack pack) {
  ParamPacker count = {nullptr, 0, false};
  pack(&count);
  if (count.failed || count.size > 0x7FFFFFF) return nullptr;
  AsyncRequest* request = AllocAsyncRequest(function, static_cast<int>(count.size));
  if (request == nullptr) return nullptr;
  ParamPacker write = {AsyncRequestParameters(request), 0, false};
  pack(&write);
  return request;
}

inline ParamCursor AsyncRequestCursor(AsyncRequest* request) {
  uint8_t* at = AsyncRequestParameters(request);
  return ParamCursor{at, at + request->parameterSize, false};
}

}  // namespace mirel
