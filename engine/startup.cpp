// StartEngine and ShutdownEngine: every subsystem comes up in one fixed order
// and goes down in the reverse sense, each step logged.
#include "engine/startup.h"

#include <windows.h>

#include "engine/core/clock.h"
#include "engine/core/code_page_scheme.h"
#include "engine/core/engine_config.h"
#include "engine/core/engine_lock.h"
#include "engine/core/engine_state.h"
#include "engine/core/fatal_error.h"
#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/core/process_setup.h"
#include "engine/core/pump.h"
#include "engine/core/random.h"
#include "engine/core/screen_mode.h"
#include "engine/core/startup_timing.h"
#include "engine/core/system_libraries.h"
#include "engine/core/system_report.h"
#include "engine/core/window.h"
#include "engine/core/window_state.h"
#include "include/mirel.h"
#include "engine/file/async_loading.h"
#include "engine/file/file_handle_kind.h"
#include "engine/file/file_layer.h"
#include "engine/file/loaded_blocks.h"
#include "engine/file/os_files.h"
#include "engine/font/font_handle.h"
#include "engine/graphics/graphics_startup.h"
#include "engine/input/input.h"
#include "engine/sound/decoder.h"
#include "engine/sound/sound_startup.h"

namespace mirel {

namespace {

// What this start-up set up besides the subsystems' own steps, so that the
// shut-down undoes exactly that.
struct StartupSteps {
  bool comInitialised;
  bool asyncStarted;
};

StartupSteps gSteps = {.comInitialised = false, .asyncStarted = false};

void InitCom() {
  LogWrite("ＣＯＭの初期化... ");
  HRESULT result = SystemLibraries().CoInitializeEx ? SystemLibraries().CoInitializeEx(nullptr, 0) : E_FAIL;
  if (FAILED(result)) {
    LogWrite("ＣＯＭの初期化に失敗しました\n");
  } else {
    gSteps.comInitialised = true;
    LogWrite("成功しました\n");
  }
}

void EndCom() {
  if (gSteps.comInitialised && SystemLibraries().CoUninitialize) SystemLibraries().CoUninitialize();
  gSteps.comInitialised = false;
  LogWrite("ＣＯＭを終了... 完了\n");
}

// The window step: the process-wide settings that go with the window, the
// window itself, and the loading pool.
int StartWindowStep() {
  LogMemoryReport();
  ChooseClock();
  SeedRandomAtStart(static_cast<uint32_t>(NowMilliseconds()));
  SwitchScreenSaverOff();
  SetActiveCodePageScheme(CodePageSchemeFor(GetOEMCP()));
  StartupTimingMark("window settings");
  if (CreateMainWindow() != 0) return -1;
  InstallMessagePump();
  StartupTimingMark("main window");
  if (StartAsyncLoading(Engine().system.logicalProcessors) != 0) {
    LogWrite("非同期読み込み処理を行うスレッドの立ち上げに失敗しました\n");
    SetQuitRequested();
    return -1;
  }
  gSteps.asyncStarted = true;
  return 0;
}

void EndWindowStep() {
  RestoreScreenSaver();
  DestroyMainWindow();
  if (gSteps.asyncStarted) StopAsyncLoading();
  gSteps.asyncStarted = false;
  EndTimerPeriod();
}

// The log sits below the allocator: from start-up on, its long texts' work
// buffers are tracked blocks, told apart in reports by having no place.
void UseTrackedLogBuffers() {
  LogUseBufferFunctions(
      {.take = [](size_t bytes) { return MemAlloc(bytes, nullptr, -1); }, .give = [](void* block) { MemFree(block); }});
}

void FatalShutdown() {
  ShutdownEngineInner();
}

}  // namespace

int StartEngineInner(void) {
  if (Engine().started) return 0;
  Engine().starting = true;
  StartupTimingBegin();
  SetFatalShutdown(FatalShutdown);
  UseTrackedLogBuffers();

  // The device objects take longest to make: they are made while the rest
  // comes up, and taken in their place.
  StartEarlyGraphicsObjects();
  LoadSystemLibraries();
  StartupTimingMark("system libraries");

  // The archive and file layers come up before anything is read.
  FileLayerStart();
  FileInstallDefaultFunctions();
  InstallAsyncLoading();

  // Engine text (code page 932), whatever the system's code page is.
  if (!OsGetCurrentDirectory(Engine().startDirectory, sizeof(Engine().startDirectory))) Engine().startDirectory[0] = 0;
  if (Config().log.directory[0] == 0) LogSetDirectory(Engine().startDirectory);
  LogOpen();
  StartupTimingMark("files, log");

  CheckFullScreenSetting();

  // A window needs a desktop it can draw on; 24-bit layouts are not supported.
  if (DesktopColorDepth() == 24) {
    LogWrite("Ｍｉｒｅｌライブラリは２４ビットカラーモードに対応していません\n");
    Engine().starting = false;
    return -1;
  }

  LARGE_INTEGER frequency;
  Engine().system.highResCounter = QueryPerformanceFrequency(&frequency) && frequency.QuadPart != 0;

  WriteSystemReport();
  StartupTimingMark("system report");

  InitCom();
  // The early device objects were made in the multithreaded apartment, which
  // this thread must share to use them.
  if (!gSteps.comInitialised) DiscardEarlyGraphicsObjects();
  StartupTimingMark("COM");

  if (StartWindowStep() != 0) return -1;
  FileHandleKindInit();
  StartupTimingMark("loading pool");
  if (StartInput() != 0) return -1;
  StartupTimingMark("input");

  // The sound decoders come before sound output; neither stops the start-up.
  StartSoundDecoders();
  if (!SoundOutputDisabled()) StartSoundOutput();
  StartupTimingMark("sound");

  if (StartGraphics() != 0) return -1;
  if (StartFonts() != 0) return -1;
  StartupTimingMark("fonts");

  LogWrite("文字コードバッファの初期化を行います... ");
  LogWrite("完了しました\n");

  Engine().started = true;
  if (!IsWindowedUse()) BringMainWindowToForeground();
  SelectStartupDrawTargets();
  StartupTimingMark("draw targets");
  Engine().starting = false;
  return 0;
}

int ShutdownEngineInner(void) {
  if (!Engine().started && !Engine().starting) return 0;
  Engine().ending = true;

  EndFonts();  // font textures are image handles
  EndGraphics();
  EndInput();
  EndSoundOutput();
  EndSoundDecoders();  // after input and sound output

  EndWindowStep();
  FileHandleKindTerminate();
  LoadedBlocksFreeAll();  // what LoadDataFile and LoadSaveFile handed out
  EndFineTimerPeriod();
  EndCom();
  Engine().started = false;
  FinishMainWindow();
  RemoveMessagePump();

  if (Engine().startDirectory[0] != 0) OsSetCurrentDirectory(Engine().startDirectory);
  FileLayerEnd();  // back to the start-up directory; unused archives closed

  MemDumpAll();
  FreeSystemLibraries();
  Engine().ending = false;
  return 0;
}

}  // namespace mirel

using namespace mirel;

int StartEngine(void) {
  if (Engine().started) return 0;
  EngineLockEnter();
  int result = StartEngineInner();
  if (result != 0 && (Engine().started || Engine().starting)) {
    // A failed start undoes what it set up.
    ShutdownEngineInner();
    Engine().starting = false;
  }
  if (result != 0) DiscardEarlyGraphicsObjects();  // a start that ended before the device
  EngineLockLeave();
  return result;
}

int ShutdownEngine(void) {
  if (!Engine().started) return 0;
  EngineLockEnter();
  int result = ShutdownEngineInner();
  EngineLockLeave();
  EngineLockDestroy();
  return result;
}
