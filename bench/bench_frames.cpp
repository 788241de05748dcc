// Start-up and idle figures.
//
// Start-up: the time from a fresh process to its first presented frame, with
// the engine (StartEngine, the back buffer, one clear and presentation) and
// with the floor, a bare program that makes the same DirectDraw object and
// Direct3D 9Ex device on the same kind of window. Each run is a process of
// its own (this program started again with an argument) that reports its
// time in microseconds as its exit code; the engine's runs also print where
// their time went. The engine makes its DirectDraw and Direct3D objects on a
// thread of its own while the other steps run: its "DirectDraw object" and
// "Direct3D object" steps are the main thread's wait for them.
//
// Idle: the title screen's quiet frame (clear, present, paced to the display)
// over many frames: this thread's processor time over wall time (thread times
// come in 10 ms steps under Wine: only a long run means anything), next to the
// spread of the frame times.
#include <windows.h>

#include <ddraw.h>
#include <d3d9.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/bench_support.h"
#include "engine/core/startup_timing.h"
#include "engine/graphics/device/device.h"
#include "engine/graphics/device/device_backend.h"
#include "include/mirel.h"

using namespace mirel;

namespace {

constexpr const char* ENGINE_RUN_ARG = "--startup-engine";
constexpr const char* ENGINE_REPORT_RUN_ARG = "--startup-engine-report";  // also prints its steps
constexpr const char* FLOOR_RUN_ARG = "--startup-floor";
constexpr int STARTUP_RUNS = 3;
constexpr double STARTUP_GOAL_RATIO = 1.3;
constexpr int IDLE_FRAMES = 300;
constexpr double IDLE_GOAL_PERCENT = 5.0;

double gProcessStart = 0;  // bench::Now() at the top of a start-up run

int MicrosecondsSinceStart() {
  return static_cast<int>((bench::Now() - gProcessStart) * 1e6);
}

int EngineStartupRun(bool report) {
  SetWindowedMode(1);
  if (StartEngine() != 0) return 0;
  // The first frame is shown before any pacing wait: that wait is not start-up.
  SetWaitVerticalSync(0);
  SelectDrawTarget(DRAW_TARGET_BACK);
  ClearDrawTarget();
  PresentFrame();
  const int elapsed = MicrosecondsSinceStart();
  if (report)
    std::printf(
        "frames:   start-up steps of the last run (the DirectDraw and Direct3D object steps wait for the thread that "
        "makes both from the first step on)\n");
  for (int i = 0; report && i < StartupTimes().count; ++i)
    std::printf("frames:   start-up step %-20s %8.1f ms\n", StartupTimes().names[i],
                StartupTimes().microseconds[i] / 1000.0);
  std::fflush(stdout);
  ShutdownEngine();
  return elapsed;
}

// The engine's window, device object and device with nothing else.
int FloorStartupRun() {
  CoInitializeEx(nullptr, 0);
  WNDCLASSEXA windowClass = {};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = DefWindowProcA;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "MirelBenchFloor";
  RegisterClassExA(&windowClass);
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
              exStyle = WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE;
  RECT outer = {0, 0, 640, 480};
  AdjustWindowRectEx(&outer, style, FALSE, exStyle);
  HWND window = CreateWindowExA(exStyle, windowClass.lpszClassName, "floor", style, 0, 0, outer.right - outer.left,
                                outer.bottom - outer.top, nullptr, nullptr, windowClass.hInstance, nullptr);
  if (window == nullptr) return 0;
  ShowWindow(window, SW_SHOW);

  IDirectDraw7* directDraw = nullptr;
  if (FAILED(CoCreateInstance(CLSID_DirectDraw7, nullptr, CLSCTX_ALL, IID_IDirectDraw7,
                              reinterpret_cast<void**>(&directDraw))) ||
      FAILED(directDraw->Initialize(nullptr)))
    return 0;
  directDraw->SetCooperativeLevel(nullptr, DDSCL_NORMAL | DDSCL_FPUPRESERVE);

  HMODULE library = LoadLibraryA("d3d9.dll");
  using CreateExFn = HRESULT(WINAPI*)(UINT, IDirect3D9Ex**);
  auto createEx = library ? reinterpret_cast<CreateExFn>(GetProcAddress(library, "Direct3DCreate9Ex")) : nullptr;
  IDirect3D9Ex* direct3d = nullptr;
  if (createEx == nullptr || FAILED(createEx(D3D_SDK_VERSION, &direct3d))) return 0;
  D3DDISPLAYMODE mode = {};
  direct3d->GetAdapterDisplayMode(0, &mode);
  D3DPRESENT_PARAMETERS parameters = {};
  parameters.BackBufferWidth = 640;
  parameters.BackBufferHeight = 480;
  parameters.BackBufferFormat = mode.Format;
  parameters.BackBufferCount = 1;
  parameters.SwapEffect = D3DSWAPEFFECT_COPY;
  parameters.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
  parameters.hDeviceWindow = window;
  parameters.Windowed = TRUE;
  parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  IDirect3DDevice9Ex* device = nullptr;
  if (FAILED(direct3d->CreateDeviceEx(0, D3DDEVTYPE_HAL, window,
                                      D3DCREATE_MIXED_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE, &parameters, nullptr,
                                      &device)))
    return 0;
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
  device->Present(nullptr, nullptr, nullptr, nullptr);
  const int elapsed = MicrosecondsSinceStart();
  device->Release();
  direct3d->Release();
  directDraw->Release();
  DestroyWindow(window);
  CoUninitialize();
  return elapsed;
}

// A start-up run as a process of its own: its time in microseconds, 0 when it failed.
int TimeStartupProcess(const char* argument) {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  char commandLine[MAX_PATH + 64];
  std::snprintf(commandLine, sizeof(commandLine), "\"%s\" %s", path, argument);
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  std::fflush(stdout);
  if (!CreateProcessA(nullptr, commandLine, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) return 0;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // A crashed run leaves an exception code, far beyond any start-up time.
  return code < 60000000 ? static_cast<int>(code) : 0;
}

void BenchStartup() {
  int engine = 0, floor = 0;
  for (int run = 0; run < STARTUP_RUNS; ++run) {
    const int f = TimeStartupProcess(FLOOR_RUN_ARG),
              e = TimeStartupProcess(run + 1 == STARTUP_RUNS ? ENGINE_REPORT_RUN_ARG : ENGINE_RUN_ARG);
    if (f > 0 && (floor == 0 || f < floor)) floor = f;
    if (e > 0 && (engine == 0 || e < engine)) engine = e;
  }
  if (engine == 0 || floor == 0) {
    std::printf("frames: start-up runs failed (engine %d us, floor %d us)\n", engine, floor);
    return;
  }
  std::printf(
      "frames: start-up to the first frame (fastest of %d runs)  engine %.1f ms  floor (window, DirectDraw, "
      "Direct3D 9Ex device) %.1f ms  engine/floor %.2f (goal <= %.1f)\n",
      STARTUP_RUNS, engine / 1000.0, floor / 1000.0, static_cast<double>(engine) / floor, STARTUP_GOAL_RATIO);
}

double ThreadSeconds() {
  FILETIME creation, exit, kernel, user;
  GetThreadTimes(GetCurrentThread(), &creation, &exit, &kernel, &user);
  auto value = [](const FILETIME& t) { return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  return static_cast<double>(value(kernel) + value(user)) / 1e7;
}

double ProcessSeconds() {
  FILETIME creation, exit, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user);
  auto value = [](const FILETIME& t) { return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  return static_cast<double>(value(kernel) + value(user)) / 1e7;
}

// How late a high-resolution timer's 5 ms sleeps wake up: what the frame
// wait must leave for yielding.
void BenchTimerLateness() {
  HANDLE timer =
      CreateWaitableTimerExW(nullptr, nullptr, 2 /* CREATE_WAITABLE_TIMER_HIGH_RESOLUTION */, TIMER_ALL_ACCESS);
  if (timer == nullptr) {
    std::printf("frames: no high-resolution waitable timer\n");
    return;
  }
  std::vector<double> late;
  for (int i = 0; i < 200; ++i) {
    LARGE_INTEGER due;
    due.QuadPart = -50000 - (i % 10) * 1000;  // 5.0 to 5.9 ms, relative
    const double start = bench::Now();
    SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE);
    WaitForSingleObject(timer, INFINITE);
    late.push_back((bench::Now() - start) * 1e6 + due.QuadPart / 10.0);
  }
  CloseHandle(timer);
  std::sort(late.begin(), late.end());
  std::printf("frames: timer wake-up lateness (us): min %.0f  median %.0f  90%% %.0f  99%% %.0f  max %.0f\n", late[0],
              late[100], late[180], late[198], late[199]);
}

void BenchIdle() {
  SetWindowedMode(1);
  if (StartEngine() != 0 || SelectDrawTarget(DRAW_TARGET_BACK) != 0) {
    std::printf("frames: no engine, idle skipped\n");
    ShutdownEngine();
    return;
  }
  // The frame's own work (mostly the device's) without pacing.
  SetWaitVerticalSync(0);
  const double workThreadStart = ThreadSeconds(), workStart = bench::Now();
  for (int i = 0; i < IDLE_FRAMES; ++i) {
    ClearDrawTarget();
    PresentFrame();
  }
  const double workMs = (ThreadSeconds() - workThreadStart) * 1000.0 / IDLE_FRAMES;
  const double unpacedMs = (bench::Now() - workStart) * 1000.0 / IDLE_FRAMES;
  SetWaitVerticalSync(1);
  // The pacer takes up its rhythm first.
  for (int i = 0; i < 30; ++i) {
    ClearDrawTarget();
    PresentFrame();
  }
  std::vector<double> frameMs;
  const double threadStart = ThreadSeconds(), processStart = ProcessSeconds(), start = bench::Now();
  double previous = start;
  for (int i = 0; i < IDLE_FRAMES; ++i) {
    ClearDrawTarget();
    PresentFrame();
    const double now = bench::Now();
    frameMs.push_back((now - previous) * 1000.0);
    previous = now;
  }
  const double wall = bench::Now() - start;
  const double threadShare = (ThreadSeconds() - threadStart) / wall * 100.0;
  const double processShare = (ProcessSeconds() - processStart) / wall * 100.0;
  ShutdownEngine();

  double sum = 0, squares = 0;
  for (double ms : frameMs) sum += ms;
  const double mean = sum / frameMs.size();
  for (double ms : frameMs) squares += (ms - mean) * (ms - mean);
  const double deviation = std::sqrt(squares / frameMs.size());
  std::sort(frameMs.begin(), frameMs.end());
  const double p99 = frameMs[frameMs.size() * 99 / 100];
  std::printf(
      "frames: quiet frame unpaced: %.2f ms wall, %.2f ms of this thread's processor time (clear and presentation, "
      "mostly the device's; %.1f%% of a core at the paced rate)\n",
      unpacedMs, workMs, workMs / mean * 100.0);
  std::printf(
      "frames: idle (%d quiet frames)  engine thread %.1f%% of a core (goal <= %.0f%%)  whole process %.1f%%  frame "
      "%.2f ms mean, %.2f ms standard deviation, %.2f ms 99th percentile\n",
      IDLE_FRAMES, threadShare, IDLE_GOAL_PERCENT, processShare, mean, deviation, p99);
}

}  // namespace

bool RunStartupChild(int argc, char** argv, int* exitCode) {
  if (argc != 2) return false;
  gProcessStart = bench::Now();
  const bool report = std::strcmp(argv[1], ENGINE_REPORT_RUN_ARG) == 0;
  if (report || std::strcmp(argv[1], ENGINE_RUN_ARG) == 0) {
    *exitCode = EngineStartupRun(report);
    return true;
  }
  if (std::strcmp(argv[1], FLOOR_RUN_ARG) == 0) {
    *exitCode = FloorStartupRun();
    return true;
  }
  return false;
}

void BenchStartupSection() {
  BenchStartup();
}

void BenchIdleSection() {
  BenchTimerLateness();
  BenchIdle();
}
