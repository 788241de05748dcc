// StartEngine and ShutdownEngine: every subsystem comes up in one fixed order
// and goes down in the reverse sense, each step logged.
#include "engine/startup.h"

#include <windows.h>

#include "engine/core/clock.h"
#include "engine/core/code_page_scheme.h"
#include "engine/core/engine_lock.h"
#include "engine/core/engine_state.h"
#include "engine/core/fatal_error.h"
#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/core/process_setup.h"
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
#include "engine/file/os_files.h"
#include "engine/font/font_handle.h"
#include "engine/graphics/graphics_startup.h"
#include "engine/input/input.h"
#include "engine/sound/sound_conversion.h"
#include "engine/sound/sound_output.h"

namespace mirel {

namespace {

bool gComInitialised = false;
bool gAsyncStarted = false;

void InitCom() {
  LogWrite("ＣＯＭの初期化... ");
  HRESULT result = gSystemLibraries.CoInitializeEx ? gSystemLibraries.CoInitializeEx(nullptr, 0) : E_FAIL;
  if (FAILED(result)) {
    LogWrite("ＣＯＭの初期化に失敗しました\n");
  } else {
    gComInitialised = true;
    LogWrite("成功しました\n");
  }
}

void EndCom() {
  if (gComInitialised && gSystemLibraries.CoUninitialize) gSystemLibraries.CoUninitialize();
  gComInitialised = false;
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
  StartupTimingMark("main window");
  if (StartAsyncLoading(logicalProcessors) != 0) {
    LogWrite("非同期読み込み処理を行うスレッドの立ち上げに失敗しました\n");
    SetQuitRequested();
    return -1;
  }
  gAsyncStarted = true;
  return 0;
}

void EndWindowStep() {
  RestoreScreenSaver();
  DestroyMainWindow();
  if (gAsyncStarted) StopAsyncLoading();
  gAsyncStarted = false;
  EndTimerPeriod();
}

void FatalShutdown() {
  ShutdownEngineInner();
}

}  // namespace

int StartEngineInner(void) {
  if (engineStarted) return 0;
  engineStarting = true;
  StartupTimingBegin();
  SetFatalShutdown(FatalShutdown);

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
  if (!OsGetCurrentDirectory(startDirectory, sizeof(startDirectory))) startDirectory[0] = 0;
  if (gLog.logDirectory[0] == 0) LogSetDirectory(startDirectory);
  LogOpen();
  StartupTimingMark("files, log");

  CheckFullScreenSetting();

  // A window needs a desktop it can draw on; 24-bit layouts are not supported.
  if (DesktopColorDepth() == 24) {
    LogWrite("Ｍｉｒｅｌライブラリは２４ビットカラーモードに対応していません\n");
    engineStarting = false;
    return -1;
  }

  LARGE_INTEGER frequency;
  useHighResCounter = QueryPerformanceFrequency(&frequency) && frequency.QuadPart != 0;

  WriteSystemReport();
  StartupTimingMark("system report");

  InitCom();
  // The early device objects were made in the multithreaded apartment, which
  // this thread must share to use them.
  if (!gComInitialised) DiscardEarlyGraphicsObjects();
  StartupTimingMark("COM");

  if (StartWindowStep() != 0) return -1;
  FileHandleKindInit();
  StartupTimingMark("loading pool");
  if (StartInput() != 0) return -1;
  StartupTimingMark("input");

  // Sound-file conversion comes before sound output; neither stops the start-up.
  StartSoundConversion();
  if (!SoundOutputDisabled()) StartSoundOutput();
  StartupTimingMark("sound");

  if (StartGraphics() != 0) return -1;
  if (StartFonts() != 0) return -1;
  StartupTimingMark("fonts");

  LogWrite("文字コードバッファの初期化を行います... ");
  LogWrite("完了しました\n");

  engineStarted = true;
  if (!IsWindowedUse()) BringMainWindowToForeground();
  SelectStartupDrawTargets();
  StartupTimingMark("draw targets");
  engineStarting = false;
  return 0;
}

int ShutdownEngineInner(void) {
  if (!engineStarted && !engineStarting) return 0;
  engineEnding = true;

  EndFonts();  // font textures are image handles
  EndGraphics();
  EndInput();
  EndSoundOutput();
  EndSoundConversion();  // after input and sound output

  EndWindowStep();
  FileHandleKindTerminate();
  EndFineTimerPeriod();
  EndCom();
  engineStarted = false;
  FinishMainWindow();

  if (startDirectory[0] != 0) OsSetCurrentDirectory(startDirectory);
  FileLayerEnd();  // back to the start-up directory; unused archives closed

  MemDumpAll();
  FreeSystemLibraries();
  engineEnding = false;
  return 0;
}

}  // namespace mirel

using namespace mirel;

int StartEngine(void) {
  if (engineStarted) return 0;
  EngineLockEnter();
  int result = StartEngineInner();
  if (result != 0 && (engineStarted || engineStarting)) {
    // A failed start undoes what it set up.
    ShutdownEngineInner();
    engineStarting = false;
  }
  if (result != 0) DiscardEarlyGraphicsObjects();  // a start that ended before the device
  EngineLockLeave();
  return result;
}

int ShutdownEngine(void) {
  if (!engineStarted) return 0;
  EngineLockEnter();
  int result = ShutdownEngineInner();
  EngineLockLeave();
  EngineLockDestroy();
  return result;
}
