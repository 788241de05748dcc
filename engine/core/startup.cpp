// StartEngine and ShutdownEngine: every subsystem comes up in one fixed order
// and goes down in the reverse sense, each step logged.
#include "engine/core/startup.h"

#include <windows.h>

#include <cstring>

#include "engine/core/codepage.h"
#include "engine/engine.h"
#include "engine/core/engine_lock.h"
#include "engine/core/engine_state.h"
#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/core/screen_mode.h"
#include "engine/core/system_libraries.h"
#include "engine/core/system_report.h"
#include "engine/file/async_loading.h"
#include "engine/file/file_handle_kind.h"
#include "engine/file/file_layer.h"
#include "engine/file/os_files.h"
#include "engine/core/window.h"
#include "engine/input/input.h"
#include "engine/sound/sound_conversion.h"
#include "engine/sound/sound_output.h"
#include "engine/graphics/graphics_startup.h"
#include "engine/font/font_handle.h"

bool engineStarted = false;
bool engineStarting = false;
bool engineEnding = false;
char startDirectory[256] = "";
bool useHighResCounter = false;
char osDescription[256] = "";
int cpuSpeedMHz = 0;
int cpuLevel = 0;
int logicalProcessors = 1;
bool cpuHasMMX = false, cpuHasSSE = false, cpuHasSSE2 = false;
int CodePageScheme = CODEPAGE_SCHEME_SHIFTJIS;

namespace {

bool gComInitialised = false;

// The colour depth of the desktop, as bit planes × bits per pixel.
int DesktopColorDepth() {
  HDC screen = GetDC(nullptr);
  int depth = GetDeviceCaps(screen, PLANES) * GetDeviceCaps(screen, BITSPIXEL);
  ReleaseDC(nullptr, screen);
  return depth;
}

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

}  // namespace

int StartEngineInner(void) {
  if (engineStarted) return 0;
  engineStarting = true;

  LoadSystemLibraries();

  // The archive and file layers come up before anything is read.
  FileLayerStart();
  FileInstallDefaultFunctions();
  InstallAsyncLoading();

  // Engine text (code page 932), whatever the system's code page is.
  if (!OsGetCurrentDirectory(startDirectory, sizeof(startDirectory))) startDirectory[0] = 0;
  if (gLog.logDirectory[0] == 0) LogSetDirectory(startDirectory);
  LogOpen();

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

  InitCom();

  if (CreateMainWindow() != 0) return -1;
  FileHandleKindInit();  // the file handle kind is set up with the window
  if (InitInput() != 0) return -1;

  // Sound-file conversion comes before sound output; neither stops the start-up.
  StartSoundConversion();
  if (!SoundOutputDisabled()) InitSoundOutput();

  if (StartGraphics() != 0) return -1;
  if (StartFonts() != 0) return -1;

  LogWrite("文字コードバッファの初期化を行います... ");
  LogWrite("完了しました\n");

  engineStarted = true;
  SelectStartupDrawTargets();
  engineStarting = false;
  return 0;
}

int ShutdownEngineInner(void) {
  if (!engineStarted && !engineStarting) return 0;
  engineEnding = true;

  EndFonts();  // font textures are image handles
  EndGraphics();
  TerminateInput();
  TerminateSoundOutput();
  EndSoundConversion();  // after input and sound output

  DestroyMainWindow();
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

int StartEngine(void) {
  if (engineStarted) return 0;
  EngineLockEnter();
  int result = StartEngineInner();
  if (result != 0 && (engineStarted || engineStarting)) {
    // A failed start undoes what it set up.
    ShutdownEngineInner();
    engineStarting = false;
  }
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

[[noreturn]] void FatalError(const char* text) {
  LogWrite(text);
  LogWrite("\n");
  ShutdownEngineInner();
  EngineLockDestroy();
  ExitProcess(static_cast<UINT>(-1));
}
