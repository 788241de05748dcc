// Queued loading on the worker pool: handles come back at once and refuse use
// until their load is done; what they load draws and plays exactly as a
// synchronous load; deleting them while they load withdraws or waits, and
// leaves nothing behind.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/core/core_test_support.h"
#include "engine/core/engine_state.h"
#include "engine/core/handles.h"
#include "engine/core/memory.h"
#include "include/mirel.h"
#include "engine/file/async_loading.h"
#include "engine/font/font_handle.h"
#include "engine/graphics/picture_handles.h"
#include "tests/graphics/pixel_support.h"
#include "engine/sound/sound_handles.h"

using namespace mirel;

namespace {

std::string SourcePath(const std::string& relative) {
  const char* root = getenv("MIREL_SOURCE_DIR");
  std::string path = root ? root : "..\\..\\..";
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  path += "\\" + relative;
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

const char* const kPictures[] = {
    "back_crush.png", "back_fire.png", "back_get.png", "back_mix.png", "back_model.png", "cacao.png",
    "choco_a.png",    "choco_b.png",   "choco_c.png",  "choco_d.png",  "ex_crush.png",   "ex_fire.png",
    "ex_get.png",     "ex_mix.png",    "ex_model.png", "fire.png",     "player.png",
};
// The game's sounds, by their code page 932 names.
const char* const kSounds[] = {"fire8.mp3", "unicorn arrenge.mp3", "くるみっこ　道中？.ogg", "オリャ.wav"};

std::string Picture(const char* name) {
  return SourcePath(std::string("file\\picture\\") + name);
}
std::string Sound(const char* name) {
  return SourcePath(std::string("file\\music\\") + name);
}

// Works the pump (and so the main-thread queue) until no handle is loading.
bool WaitUntilLoaded(const std::vector<int>& handles, int limitMs = 60000) {
  const DWORD start = GetTickCount();
  for (;;) {
    bool loading = false;
    for (int h : handles) loading |= HandleIsLoading(h) == 1;
    if (!loading && PendingAsyncCount() == 0) return true;
    if (GetTickCount() - start > static_cast<DWORD>(limitMs)) return false;
    PumpMessages();
    Sleep(1);
  }
}

bool WaitForState(int request, int state, int limitMs = 20000) {
  const DWORD start = GetTickCount();
  while (AsyncRequestState(request) != state) {
    if (GetTickCount() - start > static_cast<DWORD>(limitMs)) return false;
    RunMainThreadCalls();
    Sleep(1);
  }
  return true;
}

// Waits until a worker has taken one of the requests, without carrying out
// the steps workers hand the main thread: every load ends with such a step,
// so a started load stays started and cannot finish unseen.
bool WaitForAnyStarted(const std::vector<int>& requests, int limitMs = 20000) {
  const DWORD start = GetTickCount();
  for (;;) {
    for (int r : requests)
      if (AsyncRequestState(r) == 1) return true;
    if (GetTickCount() - start > static_cast<DWORD>(limitMs)) return false;
    Sleep(1);
  }
}

int RequestOf(int handle) {
  HandleRecord* record = HandleLookup(handle);
  return record ? record->asyncRequest : -1;
}

// The live allocations by address and serial number, each described by where it was made.
std::map<std::pair<const AllocHeader*, int>, std::string> LiveBlocks() {
  std::map<std::pair<const AllocHeader*, int>, std::string> blocks;
  const AllocHeader* h = Allocations().newest;
  for (int i = 0; i < Allocations().blockCount && h != nullptr; ++i, h = h->next) {
    std::string file;
    for (char c : h->file)
      if (c != 0 && static_cast<unsigned char>(c) != 0xA5) file += c;
    blocks[{h, h->id}] = file + ":" + std::to_string(h->line) + " (" + std::to_string(h->size) + " bytes)";
  }
  return blocks;
}

// The blocks of `after` that were not live in `before`, one per line.
std::string NewBlocks(const std::map<std::pair<const AllocHeader*, int>, std::string>& before,
                      const std::map<std::pair<const AllocHeader*, int>, std::string>& after) {
  std::string text;
  for (const auto& [address, where] : after)
    if (before.count(address) == 0) text += where + "\n";
  return text;
}

pixels::Screen Drawn(int handle) {
  EXPECT_EQ(ClearDrawTarget(), 0);
  EXPECT_EQ(DrawImage(0, 0, handle, 1), 0);
  return pixels::PresentAndRead();
}

// Turns queued loading on for one test and the pool to a given processor
// count, putting both back afterwards.
class AsyncLoading : public pixels::PixelTest {
 protected:
  void SetUp() override {
    pixels::PixelTest::SetUp();
    SetAsyncLoading(0);
  }
  void TearDown() override {
    SetAsyncLoading(0);
    EXPECT_TRUE(WaitUntilLoaded({}));
    if (AsyncRunningLimit() != std::max(1, Engine().system.logicalProcessors - 1))
      RestartPool(Engine().system.logicalProcessors);
  }
  static void RestartPool(int processors) {
    StopAsyncLoading();
    ASSERT_EQ(StartAsyncLoading(processors), 0);
  }
};

// A request that holds its worker until released, so that later requests
// stay queued (with a running limit of 1).
HANDLE gGate = nullptr;
void HoldWorker(AsyncRequest*) {
  WaitForSingleObject(gGate, 30000);
}
int QueueGate() {
  gGate = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  AsyncRequest* request = AllocAsyncRequest(HoldWorker, 0);
  QueueAsyncRequest(request);
  return request->number;
}
void OpenGate() {
  SetEvent(gGate);
  EXPECT_TRUE(WaitUntilLoaded({}));
  CloseHandle(gGate);
  gGate = nullptr;
}

}  // namespace

TEST_F(AsyncLoading, RunningLimitFollowsTheProcessorCount) {
  struct Case {
    int processors, limit;
  };
  for (const Case c : {Case{1, 1}, Case{2, 1}, Case{4, 3}}) {
    RestartPool(c.processors);
    EXPECT_EQ(AsyncRunningLimit(), c.limit) << c.processors << " processors";
  }
}

TEST_F(AsyncLoading, PendingCountShowsLoadsNotYetFinished) {
  RestartPool(1);
  EXPECT_EQ(GetPendingAsyncCount(), 0);
  QueueGate();
  EXPECT_EQ(GetPendingAsyncCount(), 1);
  Engine().started = false;
  EXPECT_EQ(GetPendingAsyncCount(), -1);
  Engine().started = true;
  OpenGate();
  EXPECT_EQ(GetPendingAsyncCount(), 0);
}

TEST_F(AsyncLoading, GamePicturesDrawAsWhenLoadedAtOnce) {
  std::vector<int> now, later;
  for (const char* name : kPictures) now.push_back(LoadImageHandle(Picture(name).c_str()));
  int nowCells[16], laterCells[16];
  ASSERT_EQ(LoadImageDivided(Picture("player.png").c_str(), 16, 4, 4, 48, 48, nowCells), 0);

  SetAsyncLoading(1);
  for (const char* name : kPictures) later.push_back(LoadImageHandle(Picture(name).c_str()));
  ASSERT_EQ(LoadImageDivided(Picture("player.png").c_str(), 16, 4, 4, 48, 48, laterCells), 0);
  SetAsyncLoading(0);
  // Nothing is made before the main thread has worked its queue.
  for (int h : later) {
    ASSERT_NE(h, -1);
    EXPECT_EQ(HandleIsLoading(h), 1);
    EXPECT_EQ(DrawImage(0, 0, h, 1), -1);
  }
  EXPECT_EQ(HandleIsLoading(laterCells[5]), 1);

  std::vector<int> all(later);
  all.insert(all.end(), laterCells, laterCells + 16);
  ASSERT_TRUE(WaitUntilLoaded(all));
  for (size_t i = 0; i < later.size(); ++i) {
    ASSERT_NE(now[i], -1) << kPictures[i];
    EXPECT_EQ(Drawn(later[i]).pixels, Drawn(now[i]).pixels) << kPictures[i];
  }
  for (int i = 0; i < 16; ++i) EXPECT_EQ(Drawn(laterCells[i]).pixels, Drawn(nowCells[i]).pixels) << "cell " << i;
  for (int h : now) DeleteImageHandle(h);
  for (int h : all) EXPECT_EQ(DeleteImageHandle(h), 0);
  for (int i = 0; i < 16; ++i) DeleteImageHandle(nowCells[i]);
}

TEST_F(AsyncLoading, GameSoundsHoldTheSamePcm) {
  for (const char* name : kSounds) {
    const int now = LoadSoundHandle(Sound(name).c_str());
    SetAsyncLoading(1);
    const int later = LoadSoundHandle(Sound(name).c_str());
    SetAsyncLoading(0);
    ASSERT_NE(now, -1) << name;
    ASSERT_NE(later, -1) << name;
    EXPECT_EQ(HandleIsLoading(later), 1) << name;
    EXPECT_EQ(PlaySoundHandle(later, SOUND_PLAY_ONCE), -1) << name;
    ASSERT_TRUE(WaitUntilLoaded({later})) << name;
    const SoundHandleRecord* a = SoundRecordOf(now);
    const SoundHandleRecord* b = SoundRecordOf(later);
    ASSERT_TRUE(a && b) << name;
    EXPECT_EQ(a->kind, b->kind) << name;
    EXPECT_EQ(std::memcmp(&a->format, &b->format, sizeof(WAVEFORMATEX)), 0) << name;
    if (a->kind == SOUND_KIND_MEMORY) {
      ASSERT_EQ(a->pcmSize, b->pcmSize) << name;
      EXPECT_EQ(std::memcmp(a->pcm, b->pcm, static_cast<size_t>(a->pcmSize)), 0) << name;
    } else {
      EXPECT_EQ(a->stream.totalSamples, b->stream.totalSamples) << name;
    }
    EXPECT_EQ(PlaySoundHandle(later, SOUND_PLAY_ONCE), 0) << name;
    EXPECT_EQ(DeleteSoundHandle(later), 0);
    DeleteSoundHandle(now);
  }
}

TEST_F(AsyncLoading, FontsDrawTheSameText) {
  const char* text = "くるみっこ　得点 1100";
  const int now = CreateFontHandle("HGS行書体", 32, 6, -1, -1, -1, 0, -1);
  SetAsyncLoading(1);
  const int later = CreateFontHandle("HGS行書体", 32, 6, -1, -1, -1, 0, -1);
  SetAsyncLoading(0);
  ASSERT_NE(now, -1);
  ASSERT_NE(later, -1);
  EXPECT_EQ(HandleIsLoading(later), 1);
  EXPECT_EQ(DrawTextWithFont(10, 10, text, 0xFFFFFF, later), -1);
  ASSERT_TRUE(WaitUntilLoaded({later}));
  auto draw = [&](int font) {
    EXPECT_EQ(ClearDrawTarget(), 0);
    EXPECT_EQ(DrawTextWithFont(10, 10, text, 0xFFFFFF, font), 0);
    return pixels::PresentAndRead().pixels;
  };
  const std::vector<uint32_t> expected = draw(now);
  EXPECT_EQ(draw(later), expected);
  EXPECT_NE(std::count(expected.begin(), expected.end(), expected[0]), static_cast<long>(expected.size()));
  EXPECT_EQ(DeleteFontHandle(later), 0);
  DeleteFontHandle(now);
}

TEST_F(AsyncLoading, FailedBackgroundLoadsDeleteTheirHandles) {
  SetAsyncLoading(1);
  const int picture = LoadImageHandle("no such picture.png");
  const int sound = LoadSoundHandle("no such sound.wav");
  int cells[4];
  ASSERT_EQ(LoadImageDivided("no such sheet.png", 4, 2, 2, 8, 8, cells), 0);
  SetAsyncLoading(0);
  ASSERT_NE(picture, -1);
  ASSERT_NE(sound, -1);
  ASSERT_TRUE(WaitUntilLoaded({}));
  EXPECT_EQ(HandleLookup(picture), nullptr);
  EXPECT_EQ(HandleLookup(sound), nullptr);
  for (int c : cells) EXPECT_EQ(HandleLookup(c), nullptr);
  const std::string log = pixels::LogText();
  EXPECT_NE(log.find("no such picture.png がありません"), std::string::npos);
  EXPECT_NE(log.find("右記の音声ファイルのロードに失敗しました_1："), std::string::npos);
}

// Deleting before a load starts withdraws it; deleting while it runs waits
// for it. Either way nothing of it stays allocated.
TEST_F(AsyncLoading, DeletingWhileLoadingLeavesNothingBehind) {
  RestartPool(1);
  auto loadAll = [](std::vector<int>* handles) {
    for (const char* name : {"back_get.png", "fire.png", "choco_a.png"})
      handles->push_back(LoadImageHandle(Picture(name).c_str()));
    handles->push_back(LoadSoundHandle(Sound("オリャ.wav").c_str()));
    handles->push_back(CreateFontHandle("HGS行書体", 20, -1, -1, -1, -1, 0, -1));
  };
  auto deleteAll = [](const std::vector<int>& handles) {
    for (int h : handles) {
      const int kind = (h & HANDLE_KIND_MASK) >> HANDLE_KIND_SHIFT;
      const int result = kind == HANDLE_KIND_IMAGE   ? DeleteImageHandle(h)
                         : kind == HANDLE_KIND_SOUND ? DeleteSoundHandle(h)
                                                     : DeleteFontHandle(h);
      EXPECT_EQ(result, 0);
      EXPECT_EQ(HandleLookup(h), nullptr);
    }
  };
  // The same loads done at once first, so that caches the engine keeps
  // (staging textures, converters) are already in the count.
  std::vector<int> warm;
  loadAll(&warm);
  deleteAll(warm);
  const int blocks = Allocations().blockCount;
  const auto blocksBefore = LiveBlocks();

  SetAsyncLoading(1);
  const int gate = QueueGate();
  ASSERT_TRUE(WaitForState(gate, 1));
  std::vector<int> queued;
  loadAll(&queued);
  std::vector<int> requests;
  for (int h : queued) requests.push_back(RequestOf(h));
  for (int r : requests) EXPECT_EQ(AsyncRequestState(r), 0);
  deleteAll(queued);
  for (int r : requests) EXPECT_EQ(AsyncRequestState(r), -1);
  OpenGate();

  // Started: the worker has taken the load and waits for the main thread.
  for (int round = 0; round < 3; ++round) {
    std::vector<int> running;
    loadAll(&running);
    const int last = running.back();
    // The one worker takes one of them; without the main thread's help it
    // cannot finish it, so the delete below meets a load that is running.
    std::vector<int> roundRequests;
    for (int h : running) roundRequests.push_back(RequestOf(h));
    ASSERT_TRUE(WaitForAnyStarted(roundRequests));
    deleteAll(running);
    EXPECT_EQ(HandleLookup(last), nullptr);
  }
  SetAsyncLoading(0);
  ASSERT_TRUE(WaitUntilLoaded({}));
  EXPECT_EQ(Allocations().blockCount, blocks) << NewBlocks(blocksBefore, LiveBlocks());
}

namespace {
int gWorkerResult = 0;
void AskFromWorker(AsyncRequest*) {
  gWorkerResult = RunMainThreadCalls();
}
struct Doubling {
  MainThreadCall call;
  int value;
  DWORD thread;
};
int DoubleOnMain(MainThreadCall* call) {
  auto* d = reinterpret_cast<Doubling*>(call);
  d->thread = GetCurrentThreadId();
  return d->value * 2;
}
int gSum = 0;
DWORD gCallThread = 0;
void CallManyTimes(AsyncRequest*) {
  for (int i = 1; i <= 50; ++i) {
    Doubling d = {{DoubleOnMain, 0, 0}, i, 0};
    gSum += CallOnMainThread(&d.call);
    gCallThread = d.thread;
  }
}
}  // namespace

TEST_F(AsyncLoading, MainThreadCallsRunOnTheMainThreadOnly) {
  gWorkerResult = 0;
  QueueAsyncRequest(AllocAsyncRequest(AskFromWorker, 0));
  gSum = 0;
  QueueAsyncRequest(AllocAsyncRequest(CallManyTimes, 0));
  ASSERT_TRUE(WaitUntilLoaded({}));
  EXPECT_EQ(gWorkerResult, -1);
  EXPECT_EQ(gSum, 50 * 51);
  EXPECT_EQ(gCallThread, GetCurrentThreadId());
}

namespace {
// Requests that each wait on the main thread: a worker per request must be
// made, since every worker waiting for the main thread is out of the running.
constexpr int WAITING_REQUESTS = 6;
volatile LONG gAsking = 0;
int gAnswers = 0;
void AskMainOnce(AsyncRequest*) {
  InterlockedIncrement(&gAsking);
  Doubling d = {{DoubleOnMain, 0, 0}, 1, 0};
  gAnswers += CallOnMainThread(&d.call);
}
}  // namespace

TEST_F(AsyncLoading, WorkersAreMadeWhileOthersWaitOnTheMainThread) {
  RestartPool(2);  // one worker running at a time
  gAsking = 0;
  gAnswers = 0;
  for (int i = 0; i < WAITING_REQUESTS; ++i) QueueAsyncRequest(AllocAsyncRequest(AskMainOnce, 0));
  // No main-thread call runs before all have asked: each needed a worker of its own.
  for (int waited = 0; gAsking < WAITING_REQUESTS && waited < 20000; ++waited) Sleep(1);
  EXPECT_EQ(gAsking, WAITING_REQUESTS);
  ASSERT_TRUE(WaitUntilLoaded({}));
  EXPECT_EQ(gAnswers, 2 * WAITING_REQUESTS);
}

namespace {
// With the only running worker held, requests pile up in the table.
void OverfillRequestTable() {
  StartAsyncLoading(1);
  QueueGate();
  while (AsyncRequestState(0) != 1) Sleep(1);
  for (int i = 0; i < ASYNC_REQUEST_MAX; ++i) QueueAsyncRequest(AllocAsyncRequest(HoldWorker, 0));
}
void CallFromThisThread() {
  Doubling d = {};
  d.call.function = DoubleOnMain;
  CallOnMainThread(&d.call);
}
}  // namespace

TEST(AsyncLoadingFatal, ACallFromOutsideThePoolEndsTheProgramWithItsLine) {
  const std::string folder = "async_fatal_call";
  const std::string path = coretest::MakeFolder(folder) + "\\Log.txt";
  EXPECT_EXIT(
      {
        coretest::OpenLogIn(folder);
        StartAsyncLoading(2);
        CallFromThisThread();
        fprintf(stderr, "survived\n");
        exit(0);
      },
      ::testing::ExitedWithCode(-1), "");
  const std::string log = coretest::ReadFileBytes(path);
  EXPECT_NE(log.find("非同期読み込みスレッド以外からメインスレッドへの処理依頼が行われました"), std::string::npos)
      << log;
}

TEST(AsyncLoadingFatal, AFullRequestTableEndsTheProgramWithItsLine) {
  const std::string folder = "async_fatal_table";
  const std::string path = coretest::MakeFolder(folder) + "\\Log.txt";
  EXPECT_EXIT(
      {
        coretest::OpenLogIn(folder);
        OverfillRequestTable();
        fprintf(stderr, "survived\n");
        exit(0);
      },
      ::testing::ExitedWithCode(-1), "");
  const std::string log = coretest::ReadFileBytes(path);
  EXPECT_NE(log.find("非同期読み込みデータの数が許容量を越えました終了します"), std::string::npos) << log;
}

// Loads queued and deleted at random while frames are drawn: every handle
// that is kept ends usable, none is lost, nothing leaks.
TEST_F(AsyncLoading, StressOfLoadsAndDeletesWhileFramesRun) {
  const int blocks = Allocations().blockCount;
  SetAsyncLoading(1);
  uint32_t seed = 2026;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  std::vector<int> live;
  const DWORD start = GetTickCount();
  int frames = 0, made = 0, deleted = 0;
  // A fixed number of frames; the time limit only guards against a hang.
  while (frames < 150 && GetTickCount() - start < 120000) {
    for (int k = next(4); k > 0; --k) {
      const int h = next(5) == 0 ? CreateFontHandle("HGS行書体", 12 + static_cast<int>(next(20)), -1, -1, -1, -1, 0, -1)
                                 : LoadImageHandle(Picture(kPictures[next(17)]).c_str());
      ASSERT_NE(h, -1);
      live.push_back(h);
      made++;
    }
    if (!live.empty() && next(2) == 0) {
      const size_t at = next(static_cast<uint32_t>(live.size()));
      const int h = live[at];
      const int kind = (h & HANDLE_KIND_MASK) >> HANDLE_KIND_SHIFT;
      EXPECT_EQ(kind == HANDLE_KIND_IMAGE ? DeleteImageHandle(h) : DeleteFontHandle(h), 0);
      live.erase(live.begin() + static_cast<long>(at));
      deleted++;
    }
    // A few of the pictures that are ready, in turn (drawing all of them
    // every frame costs a software renderer more than the loading).
    ClearDrawTarget();
    for (size_t i = 0; i < live.size() && i < 4; ++i) {
      const int h = live[(static_cast<size_t>(frames) + i) % live.size()];
      if (HandleIsLoading(h) == 0 && ((h & HANDLE_KIND_MASK) >> HANDLE_KIND_SHIFT) == HANDLE_KIND_IMAGE) {
        EXPECT_EQ(DrawImage((h * 7 + frames) % 600, (h * 13) % 440, h, 1), 0);
      }
    }
    PresentFrame();
    ASSERT_EQ(PumpMessages(), 0);
    frames++;
  }
  SetAsyncLoading(0);
  ASSERT_TRUE(WaitUntilLoaded(live));
  for (int h : live) EXPECT_EQ(HandleIsLoading(h), 0) << "handle " << h << " was lost";
  for (int h : live) {
    const int kind = (h & HANDLE_KIND_MASK) >> HANDLE_KIND_SHIFT;
    EXPECT_EQ(kind == HANDLE_KIND_IMAGE ? DeleteImageHandle(h) : DeleteFontHandle(h), 0);
  }
  std::printf("stress: %d frames, %d loads, %d deleted while alive\n", frames, made, deleted);
  EXPECT_EQ(frames, 150);
  EXPECT_EQ(Allocations().blockCount, blocks);
}

// One request wakes one worker: on an eight-processor machine (seven may
// run) the pool's first worker takes it and no thread is made for nothing;
// each further request held waiting makes at most one.
TEST_F(AsyncLoading, ARequestMakesAtMostOneWorker) {
  RestartPool(8);
  ASSERT_EQ(AsyncWorkersMade(), 1);
  const int first = QueueGate();
  ASSERT_TRUE(WaitForState(first, 1));
  Sleep(50);  // workers made for nothing would be made by now
  EXPECT_EQ(AsyncWorkersMade(), 1);
  for (int more = 1; more <= 3; ++more) {
    AsyncRequest* request = AllocAsyncRequest(HoldWorker, 0);
    QueueAsyncRequest(request);
    ASSERT_TRUE(WaitForState(request->number, 1));
    Sleep(50);
    EXPECT_LE(AsyncWorkersMade(), 1 + more);
  }
  OpenGate();
}
