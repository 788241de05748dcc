// mirelbench: prints what the engine's hot paths cost on this machine.
// Each section is a function of its own that prints its figures; add new
// sections to the list in main().
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/handles.h"
#include "engine/core/memory.h"

using namespace mirel;

namespace {

// <chrono> cannot be used: its "µs" texts have no code page 932 form.
long long Now() {
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return counter.QuadPart;
}

double NanosecondsSince(long long start, long long operations) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  double seconds = static_cast<double>(Now() - start) / static_cast<double>(frequency.QuadPart);
  return seconds * 1e9 / static_cast<double>(operations);
}

// A mix of small and medium sizes like the engine's records and buffers.
const size_t kAllocSizes[] = {16, 40, 64, 100, 256, 512, 1024, 2000, 4096, 24};
constexpr int kSizeCount = sizeof(kAllocSizes) / sizeof(kAllocSizes[0]);

// MemAlloc/MemFree pairs next to HeapAlloc/HeapFree pairs of the same sizes,
// once with an empty list and once with 1000 other blocks live.
void BenchAllocator() {
  constexpr int pairs = 1000000;
  HANDLE heap = GetProcessHeap();
  volatile unsigned char sink = 0;

  for (int live : {0, 1000}) {
    std::vector<void*> keptTracked, keptPlain;
    for (int i = 0; i < live; ++i) {
      keptTracked.push_back(MEM_ALLOC(kAllocSizes[i % kSizeCount]));
      keptPlain.push_back(HeapAlloc(heap, 0, kAllocSizes[i % kSizeCount]));
    }

    auto start = Now();
    for (int i = 0; i < pairs; ++i) {
      auto* block = static_cast<unsigned char*>(MEM_ALLOC(kAllocSizes[i % kSizeCount]));
      block[0] = static_cast<unsigned char>(i);
      sink = sink + block[0];
      MemFree(block);
    }
    double tracked = NanosecondsSince(start, pairs);

    start = Now();
    for (int i = 0; i < pairs; ++i) {
      auto* block = static_cast<unsigned char*>(HeapAlloc(heap, 0, kAllocSizes[i % kSizeCount]));
      block[0] = static_cast<unsigned char>(i);
      sink = sink + block[0];
      HeapFree(heap, 0, block);
    }
    double plain = NanosecondsSince(start, pairs);

    printf("allocator (%4d live): MemAlloc+MemFree %7.1f ns/pair  HeapAlloc+HeapFree %7.1f ns/pair  ratio %.2f\n", live,
           tracked, plain, tracked / plain);
    for (void* block : keptTracked) MemFree(block);
    for (void* block : keptPlain) HeapFree(heap, 0, block);
  }
}

// HandleCreate, HandleLookup and HandleRelease on a kind of the image kind's
// size, filled to 30000 handles; the first round also pays for the heap's
// growth, the second reuses its memory.
void BenchHandles() {
  struct Record {
    HandleRecord header;
    int data[16];
  };
  constexpr int count = 30000;
  constexpr int lookupRounds = 100;
  if (HandleKindInitStandard(HANDLE_KIND_IMAGE, sizeof(Record), nullptr, nullptr) != 0) {
    printf("handles: kind could not be set up\n");
    return;
  }
  std::vector<int> handles(count);

  for (const char* round : {"first", "second"}) {
    long long start = Now();
    for (int i = 0; i < count; ++i) handles[i] = HandleCreate(HANDLE_KIND_IMAGE, -1);
    double create = NanosecondsSince(start, count);

    volatile int sink = 0;
    start = Now();
    for (int pass = 0; pass < lookupRounds; ++pass) {
      for (int i = 0; i < count; ++i) sink = sink + HandleLookup(handles[i])->check;
    }
    double lookup = NanosecondsSince(start, static_cast<long long>(count) * lookupRounds);

    start = Now();
    for (int i = 0; i < count; ++i) HandleRelease(handles[i]);
    double release = NanosecondsSince(start, count);

    printf("handles (%d live, %s round): HandleCreate %.1f ns  HandleLookup %.1f ns  HandleRelease %.1f ns\n", count,
           round, create, lookup, release);
  }
  HandleKindTerminate(HANDLE_KIND_IMAGE);
}

}  // namespace

void BenchSoundDecode();     // bench_sound_decode.cpp
void BenchSoundThread();     // bench_sound.cpp
void BenchGraphics();        // bench_graphics.cpp
void BenchImage();           // bench_image.cpp
void BenchArchive();         // bench_archive.cpp
void BenchText();            // bench_text.cpp
void BenchStartupSection();  // bench_frames.cpp
void BenchIdleSection();     // bench_frames.cpp
// bench_frames.cpp: true when this process is one of the start-up runs the
// startup section starts, with its exit code.
bool RunStartupChild(int argc, char** argv, int* exitCode);

// Sections named on the command line run alone (mirelbench graphics idle).
int main(int argc, char** argv) {
  if (int code = 0; RunStartupChild(argc, argv, &code)) return code;
  struct Section {
    const char* name;
    void (*run)();
  };
  const Section sections[] = {{"allocator", BenchAllocator},      {"handles", BenchHandles},
                              {"sound_decode", BenchSoundDecode}, {"sound", BenchSoundThread},
                              {"graphics", BenchGraphics},        {"startup", BenchStartupSection},
                              {"idle", BenchIdleSection},         {"image", BenchImage},
                              {"archive", BenchArchive},          {"text", BenchText}};
  for (const Section& section : sections) {
    bool chosen = argc < 2;
    for (int i = 1; i < argc; ++i) chosen = chosen || std::strcmp(argv[i], section.name) == 0;
    if (chosen) section.run();
  }
  return 0;
}
