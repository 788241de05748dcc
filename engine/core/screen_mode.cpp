// Windowed and full-screen use, the screen mode, the display-mode list and
// the window style of each use.
#include "engine/core/screen_mode.h"

#include <windows.h>

#include "include/mirel.h"
#include "engine/core/engine_config.h"
#include "engine/core/engine_state.h"
#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/core/fatal_error.h"
#include "engine/core/cursor.h"
#include "engine/core/window_state.h"
#include "engine/core/engine_events.h"

namespace mirel {

namespace {

static_assert(ScreenSettings{}.screenWidth == DEFAULT_SCREEN_WIDTH &&
                  ScreenSettings{}.screenHeight == DEFAULT_SCREEN_HEIGHT &&
                  ScreenSettings{}.colorBits == DEFAULT_COLOR_BITS,
              "the settings' defaults are the screen's defaults");

// What the mode operations are doing to the window, beside the settings.
struct ScreenModeFlags {
  bool changingMode;  // window messages skip their size and move handling
  bool styleApplied;  // the style was applied since the window was created
};

ScreenModeFlags gFlags = {.changingMode = false, .styleApplied = false};

// Returns a reference into the configuration, so a write through it is in force at once for every
// reader of the settings.
ScreenSettings& Screen() {
  return Config().core.screen;
}

// Refusals of the mode operations (LogWriteFormat ends the line itself).
constexpr const char* SIZE_OUT_OF_RANGE_FORMAT = "画面サイズ %d x %d は指定できません、各辺は 1 から %d までです";
constexpr const char* SIZE_NOT_MADE_FORMAT = "画面サイズ %d x %d %dbit の画面を作れませんでした、元の画面に戻します";
constexpr const char* NO_FULL_SCREEN_MODE_FORMAT =
    "フルスクリーンモードに必要な画面モード %d x %d がありません、ウインドウモードのままにします";
constexpr const char* FULL_SCREEN_NOT_MADE_TEXT =
    "フルスクリーンモードの画面を作れませんでした、ウインドウモードに戻します\n";

constexpr int EMULATED_WIDTH = 320;
constexpr int EMULATED_HEIGHT = 240;
constexpr int MIN_LISTED_COLOR_BITS = 16;

// The modes array belongs to this list and is released by FreeDisplayModeList. The built flag is
// separate from count, so a list that came out empty is not enumerated again on each question.
struct DisplayModeList {
  bool built;
  DisplayMode* modes;
  int count;
};

DisplayModeList gDisplayModes = {};

bool IsEmulatedSize(int width, int height) {
  return width == EMULATED_WIDTH && height == EMULATED_HEIGHT;
}

// Both tests are needed because the handle may still be set after the window itself has been
// destroyed.
bool WindowExists() {
  return MainWindow().mainWindow != nullptr && !MainWindow().windowDestroyed;
}

// Fills the list on the first question and returns at once afterwards. The array grows to 32, 64,
// 128 and so on; if growth fails, the modes gathered so far are kept and used as the whole list.
void BuildDisplayModeList() {
  if (gDisplayModes.built) return;
  gDisplayModes.built = true;
  int capacity = 0;
  DEVMODEA mode = {};
  // EnumDisplaySettingsA requires dmSize to be set before the call.
  mode.dmSize = sizeof(mode);
  for (DWORD number = 0; EnumDisplaySettingsA(nullptr, number, &mode); number++) {
    // Modes below 16 bits are left out, so HasDisplayMode finds no 8-bit mode in a list enumerated
    // here.
    if (static_cast<int>(mode.dmBitsPerPel) < MIN_LISTED_COLOR_BITS) continue;
    if (gDisplayModes.count == capacity) {
      const int grown = capacity == 0 ? 32 : capacity * 2;
      void* block = MEM_REALLOC(gDisplayModes.modes, sizeof(DisplayMode) * grown);
      if (block == nullptr) break;
      gDisplayModes.modes = static_cast<DisplayMode*>(block);
      capacity = grown;
    }
    gDisplayModes.modes[gDisplayModes.count++] = {
        static_cast<int>(mode.dmPelsWidth), static_cast<int>(mode.dmPelsHeight), static_cast<int>(mode.dmBitsPerPel),
        static_cast<int>(mode.dmDisplayFrequency)};
  }
}

// Changes the settings only; neither the window nor the graphics device is touched.
void StoreMode(int width, int height, int colorBits, int refreshRate, bool emulate320) {
  Screen().screenWidth = width;
  Screen().screenHeight = height;
  Screen().colorBits = colorBits;
  Screen().refreshRate = refreshRate;
  Screen().emulate320 = emulate320;
}

// The screen as the graphics device sees it: 640 × 480 for an emulated 320 × 240.
bool RecreateGraphics(int width, int height, int colorBits, int refreshRate, bool emulate320) {
  // Stored before the device is asked, because GetMainScreenSize reads the settings. If the device
  // refuses, the refused mode stays stored until another attempt overwrites it.
  StoreMode(width, height, colorBits, refreshRate, emulate320);
  int mainWidth, mainHeight;
  GetMainScreenSize(&mainWidth, &mainHeight);
  return Events().screenModeChanged(mainWidth, mainHeight, colorBits, refreshRate) == 0;
}

// Posts the message that a mouse move over the client area would cause, so the window chooses its
// cursor again even if the mouse stays still. Being posted, it is handled only when messages are
// next dispatched.
void PostSetCursor() {
  HWND window = MainWindow().mainWindow;
  PostMessageA(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
}

}  // namespace

ScreenSettings GetScreenState(void) {
  return Screen();
}

// Replaces all screen settings together, including the window size ratio, which SetScreenModeState
// leaves alone.
void SetScreenState(const ScreenSettings& state) {
  Screen() = state;
}

void SetScreenModeState(int width, int height, int colorBits, int refreshRate, bool emulate320) {
  StoreMode(width, height, colorBits, refreshRate, emulate320);
}

bool ScreenEmulates320(void) {
  return Screen().emulate320;
}

SizeRatio GetWindowSizeRatio(void) {
  return Screen().windowSizeRatio;
}

void SetWindowSizeRatio(double x, double y) {
  Screen().windowSizeRatio = {x, y};
}

bool ScreenModeChanging(void) {
  return gFlags.changingMode;
}

// After this call the next FitWindowToScreen in windowed use applies the style again, as a newly
// created window needs.
void ForgetWindowStyleApplied(void) {
  gFlags.styleApplied = false;
}

int GetColorBits(void) {
  return Screen().colorBits != 0 ? Screen().colorBits : DEFAULT_COLOR_BITS;
}

int GetRefreshRate(void) {
  return Screen().refreshRate;
}

// Gives the size that the device and the window work with, while GetScreenSize keeps reporting the
// program's own. Under emulation the two differ: 640 x 480 here, 320 x 240 there.
void GetMainScreenSize(int* width, int* height) {
  if (Screen().emulate320) {
    *width = DEFAULT_SCREEN_WIDTH;
    *height = DEFAULT_SCREEN_HEIGHT;
  } else {
    GetScreenSize(width, height);
  }
}

void GetWindowClientSize(int* width, int* height) {
  GetMainScreenSize(width, height);
  if (Config().core.windowed) {
    *width = static_cast<int>(*width * Screen().windowSizeRatio.x);
    *height = static_cast<int>(*height * Screen().windowSizeRatio.y);
  }
}

int DisplayModeCount(void) {
  BuildDisplayModeList();
  return gDisplayModes.count;
}

// An index outside the list yields -1 in every field rather than an error.
DisplayMode DisplayModeAt(int index) {
  BuildDisplayModeList();
  if (index < 0 || index >= gDisplayModes.count) return {-1, -1, -1, -1};
  return gDisplayModes.modes[index];
}

// Clearing the whole structure also clears built, so the next question enumerates the display's
// modes again.
void FreeDisplayModeList(void) {
  MemFree(gDisplayModes.modes);
  gDisplayModes = {};
}

// Puts a given list in place of the enumerated one. The entries are copied, so the caller keeps
// its array; it must not be the current list's own storage, which is freed before the copy.
void ReplaceDisplayModeList(const DisplayMode* modes, int count) {
  FreeDisplayModeList();
  // Set even for an empty list or a failed allocation, since otherwise the next question would
  // enumerate the real modes over the replacement.
  gDisplayModes.built = true;
  if (count <= 0) return;
  gDisplayModes.modes = static_cast<DisplayMode*>(MEM_ALLOC(sizeof(DisplayMode) * count));
  if (gDisplayModes.modes == nullptr) return;
  for (int i = 0; i < count; i++) gDisplayModes.modes[i] = modes[i];
  gDisplayModes.count = count;
}

// A colorBits of 0 accepts any depth. The call to DisplayModeCount also builds the list, which
// makes the direct reads of modes below valid.
bool HasDisplayMode(int width, int height, int colorBits) {
  const int count = DisplayModeCount();
  for (int i = 0; i < count; i++) {
    const DisplayMode& mode = gDisplayModes.modes[i];
    if (mode.width == width && mode.height == height && (colorBits == 0 || mode.colorBits == colorBits)) return true;
  }
  return false;
}

// Before start-up the mode is only stored. Afterwards ChangeScreenMode does the work, and success
// is judged by comparing the resulting screen with the request.
int SetScreenMode(int width, int height, int colorBits, int refreshRate) {
  if (width <= 0 || height <= 0 || width > MAX_SCREEN_SIZE || height > MAX_SCREEN_SIZE) {
    LogWriteFormat(SIZE_OUT_OF_RANGE_FORMAT, width, height, MAX_SCREEN_SIZE);
    return -1;
  }
  if (colorBits != 8 && colorBits != 16 && colorBits != 32) return -1;
  if (!EngineStarted()) {
    // With emulation already set, 640 x 480 is the size the device sees, so it is turned back into
    // the 320 x 240 screen it stands for.
    if (Screen().emulate320 && width == DEFAULT_SCREEN_WIDTH && height == DEFAULT_SCREEN_HEIGHT) {
      width = EMULATED_WIDTH;
      height = EMULATED_HEIGHT;
    }
    StoreMode(width, height, colorBits, refreshRate, Screen().emulate320);
    return 0;
  }
  // The result is not used, because ChangeScreenMode also returns 0 after falling back to another
  // mode.
  ChangeScreenMode(width, height, colorBits, refreshRate, 0);
  int nowWidth, nowHeight;
  GetScreenSize(&nowWidth, &nowHeight);
  const int nowBits = GetColorBits();
  if (nowWidth == width && nowHeight == height && nowBits == colorBits) return 0;
  LogWriteFormat(SIZE_NOT_MADE_FORMAT, width, height, colorBits);
  // -2 tells the caller that the screen now has the default size and depth; -1 covers every other
  // screen it fell back to.
  if (nowWidth == DEFAULT_SCREEN_WIDTH && nowHeight == DEFAULT_SCREEN_HEIGHT && nowBits == DEFAULT_COLOR_BITS)
    return -2;
  return -1;
}

// Gives the window the style, size, place and cursor visibility of the current use, read from
// Config().core.windowed. Callers must therefore set that flag and the screen size first. Without
// a window it does nothing and returns 0.
int ApplyWindowStyle(void) {
  if (!WindowExists()) return 0;
  MainWindowState& w = MainWindow();
  HWND window = w.mainWindow;
  if (Config().core.windowed) {
    LogWrite("ウインドウスタイルをウインドウモード用に変更します... ");
    SetWindowLongPtrA(window, GWL_EXSTYLE, WINDOWED_EX_STYLE);
    SetWindowLongPtrA(window, GWL_STYLE, WINDOWED_STYLE | WS_VISIBLE);
    int clientWidth, clientHeight;
    GetWindowClientSize(&clientWidth, &clientHeight);
    RECT outer = {0, 0, clientWidth, clientHeight};
    // Turns the wanted client area into the outer rectangle. Its left and top usually become
    // negative, so the size is taken from differences.
    AdjustWindowRectEx(&outer, WINDOWED_STYLE | WS_VISIBLE, FALSE, WINDOWED_EX_STYLE);
    const int width = outer.right - outer.left, height = outer.bottom - outer.top;
    // Centres the window: 656 wide on a 1920 desktop gives x = 632. A window wider than the
    // desktop gets a negative x, which the correction below deals with.
    int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    // SWP_FRAMECHANGED makes the styles set above take effect on the frame, and HWND_NOTOPMOST
    // undoes the topmost place given in full-screen use.
    SetWindowPos(window, HWND_NOTOPMOST, x, y, width, height, SWP_FRAMECHANGED | SWP_SHOWWINDOW);
    UpdateClientScreenRect();
    // On a desktop smaller than the window the client area, not the frame,
    // must stay reachable.
    if (w.clientTopLeft.x < 0 || w.clientTopLeft.y < 0) {
      // A client area starting at -40 moves the window 40 to the right, so that it starts at 0.
      if (w.clientTopLeft.x < 0) x -= w.clientTopLeft.x;
      if (w.clientTopLeft.y < 0) y -= w.clientTopLeft.y;
      SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
      UpdateClientScreenRect();
    }
    SetMouseCursorVisible(1);
  } else {
    LogWrite("ウインドウスタイルをフルスクリーンモード用に変更します... ");
    SetWindowLongPtrA(window, GWL_EXSTYLE, FULL_SCREEN_EX_STYLE);
    SetWindowLongPtrA(window, GWL_STYLE, FULL_SCREEN_STYLE);
    int width, height;
    GetMainScreenSize(&width, &height);
    // The client rectangle is written directly, matching the position 0, 0 and the size given to
    // SetWindowPos below.
    w.clientTopLeft = {0, 0};
    w.clientBottomRight = {width, height};
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    SetWindowPos(window, HWND_TOPMOST, 0, 0, width, height, SWP_FRAMECHANGED | SWP_NOREDRAW);
    SetMouseCursorVisible(0);
  }
  LogWrite("完了\n");
  SetActiveWindow(window);
  PostSetCursor();
  return 0;
}

// Resizes the window so that its client area matches the screen settings, keeping its position. On
// the first windowed call after creation it applies the style as well.
int FitWindowToScreen(void) {
  if (!WindowExists()) return 0;
  MainWindowState& w = MainWindow();
  HWND window = w.mainWindow;
  // A minimized window has no useful client size to measure the frame from, so it is left alone.
  if (IsIconic(window)) return 0;
  if (Config().core.windowed && !gFlags.styleApplied) {
    // Set before the call, so that a fit reached from within ApplyWindowStyle does not apply the
    // style a second time.
    gFlags.styleApplied = true;
    ApplyWindowStyle();
  }
  int clientWidth, clientHeight;
  GetWindowClientSize(&clientWidth, &clientHeight);
  RECT outer, client;
  GetWindowRect(window, &outer);
  GetClientRect(window, &client);
  w.clientBottomRight = {w.clientTopLeft.x + clientWidth, w.clientTopLeft.y + clientHeight};
  const int haveWidth = client.right - client.left, haveHeight = client.bottom - client.top;
  if (haveWidth != clientWidth || haveHeight != clientHeight) {
    // The frame is measured from the window itself: 656 outside and 640 inside give 16, so a
    // client width of 800 needs 816.
    const int frameWidth = (outer.right - outer.left) - haveWidth;
    const int frameHeight = (outer.bottom - outer.top) - haveHeight;
    SetWindowPos(window, nullptr, 0, 0, clientWidth + frameWidth, clientHeight + frameHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return 0;
}

// Changes the screen mode, where -1 for a value keeps the present one, and force repeats the work
// even if nothing differs. Input is stopped and loading work finished before the device is
// recreated. It returns 0 whenever it returns, even after a fallback, so callers must read the
// settings to learn which mode they got.
int ChangeScreenMode(int width, int height, int colorBits, int refreshRate, int force) {
  int oldWidth, oldHeight;
  GetScreenSize(&oldWidth, &oldHeight);
  const int oldBits = GetColorBits(), oldRate = Screen().refreshRate;
  const bool oldEmulate = Screen().emulate320;

  const int newWidth = width == -1 ? oldWidth : width;
  const int newHeight = height == -1 ? oldHeight : height;
  const int newBits = colorBits == -1 ? oldBits : colorBits;
  const int newRate = refreshRate == -1 ? oldRate : refreshRate;
  bool newEmulate = oldEmulate;
  // Emulation is decided anew only when a size is given. SetWindowedMode passes -1 for both sides,
  // so the choice it has just stored survives.
  if (width != -1 || height != -1) newEmulate = !Config().core.windowed && IsEmulatedSize(newWidth, newHeight);

  const bool same = newWidth == oldWidth && newHeight == oldHeight && newBits == oldBits && newRate == oldRate &&
                    newEmulate == oldEmulate;
  if (same && !force) return 0;

  LogWrite("画面モード変更処理を開始します\n");
  LogIndent();
  // Devices and pads belong to the old mode's window state: found again after.
  const bool restartInput = Events().endInput && Events().endInput() == 1;
  // Loading threads may hold device work for the main thread: finish it first.
  if (Events().pendingAsyncCount && Events().runMainThreadCalls) {
    while (Events().pendingAsyncCount() > 0) {
      Events().runMainThreadCalls();
      // Loading threads need processor time to get on. A single processor is given up for 2 ms;
      // with several, yielding the time slice is enough.
      Sleep(LogicalProcessorCount() > 1 ? 0 : 2);
    }
  }

  if (Events().screenModeChanged == nullptr) {
    // No graphics device yet: the new mode is simply in force.
    StoreMode(newWidth, newHeight, newBits, newRate, newEmulate);
  } else {
    // Fall back step by step to something the display can show.
    bool made = RecreateGraphics(newWidth, newHeight, newBits, newRate, newEmulate);
    // Tried only for a 320 x 240 request not already emulated; with emulation on, the first
    // attempt was this very one.
    if (!made && IsEmulatedSize(newWidth, newHeight) && !newEmulate)
      made = RecreateGraphics(newWidth, newHeight, newBits, newRate, true);
    // The old mode comes before other depths, so a refused change preferably leaves the screen as
    // it was. Each attempt stores its own mode, so the settings end up describing the one that was
    // made.
    if (!made) made = RecreateGraphics(oldWidth, oldHeight, oldBits, oldRate, oldEmulate);
    if (!made) made = RecreateGraphics(newWidth, newHeight, 16, newRate, newEmulate);
    if (!made) made = RecreateGraphics(newWidth, newHeight, 32, newRate, newEmulate);
    if (!made && !Config().core.windowed) {
      // A full screen the display cannot make: the old screen in a window.
      Config().core.windowed = true;
      // A window needs no matching display mode, so emulation is dropped. SetWindowedMode
      // recognises this outcome by the changed windowed flag.
      made = RecreateGraphics(oldWidth, oldHeight, oldBits, oldRate, false);
    }
    if (!made) FatalError("予期せぬ画面モード変更不能現象が起きました2\n");
  }
  // The window's size follows from the mode finally made, so this must come after all the
  // attempts.
  if (Config().core.windowed) ApplyWindowStyle();

  // Input is started again only if endInput returned 1 above.
  if (restartInput && Events().startInput) Events().startInput();
  LogUnindent();
  LogWrite("画面モード変更処理は正常に終了しました\n");
  if (Events().pumpMessages) Events().pumpMessages();
  if (Events().screenModeSettled) Events().screenModeSettled();
  return 0;
}

// Checks a full-screen setting against the display's modes and adapts it: the default size at 16
// bits may move to 32 bits, 320 x 240 becomes emulated, and anything else ends in a window.
void CheckFullScreenSetting(void) {
  if (Config().core.windowed) return;
  int width, height;
  GetScreenSize(&width, &height);
  int bits = GetColorBits();
  LogWriteFormat("設定されている画面設定 %dx%d %dbit color", width, height, bits);
  if (HasDisplayMode(width, height, bits)) return;
  LogWriteFormat("対応している画面モードなし");
  if (width == DEFAULT_SCREEN_WIDTH && height == DEFAULT_SCREEN_HEIGHT && bits == 16) {
    // The new depth stays in the settings even if the 32-bit mode is missing too and a window is
    // used.
    Screen().colorBits = 32;
    if (HasDisplayMode(width, height, 32)) return;
  } else if (IsEmulatedSize(width, height)) {
    Screen().emulate320 = true;
    return;
  }
  // Nothing the display offers fits: use a window instead.
  SetWindowedMode(1);
}

}  // namespace mirel

using namespace mirel;

// Either pointer may be null when only one side is wanted. A stored 0 means unset and is reported
// as the default.
int GetScreenSize(int* width, int* height) {
  if (width) *width = Screen().screenWidth != 0 ? Screen().screenWidth : DEFAULT_SCREEN_WIDTH;
  if (height) *height = Screen().screenHeight != 0 ? Screen().screenHeight : DEFAULT_SCREEN_HEIGHT;
  return 0;
}

// Switches between window and full screen. Without a window only the settings change; with one,
// the style is applied and the graphics are recreated. It returns -1 if full screen is refused
// beforehand or could not be made, and in both cases the engine is in windowed use.
int SetWindowedMode(int windowed) {
  LogWrite("SetWindowedMode実行 \n");
  const bool wanted = windowed != 0;
  if (wanted == Config().core.windowed) return 0;

  bool emulate = Screen().emulate320;
  if (!wanted && WindowExists()) {
    int width, height;
    GetScreenSize(&width, &height);
    // Any depth will do here, because ChangeScreenMode can itself fall back to 16 or 32 bits.
    if (!HasDisplayMode(width, height, 0)) {
      // A 320 x 240 screen is shown through a 640 x 480 mode, which must exist too.
      if (IsEmulatedSize(width, height)) {
        width = DEFAULT_SCREEN_WIDTH;
        height = DEFAULT_SCREEN_HEIGHT;
      }
      // For other sizes this repeats the failed question and refuses, so only 320 x 240 can go on
      // to switch emulation on.
      if (!HasDisplayMode(width, height, 0)) {
        LogWriteFormat(NO_FULL_SCREEN_MODE_FORMAT, width, height);
        return -1;
      }
      emulate = true;
    }
  }
  Screen().emulate320 = emulate;

  // The change below applies the style itself; fitting must not do it again.
  gFlags.styleApplied = true;
  // Must precede the calls below, since ApplyWindowStyle and ChangeScreenMode both read this flag.
  Config().core.windowed = wanted;
  LogWrite(wanted ? "ウインドウモードフラグが立てられました\n" : "ウインドウモードフラグが倒されました\n");
  if (!WindowExists()) return 0;

  gFlags.changingMode = true;
  ApplyWindowStyle();
  // Every value is kept, so only force makes the call recreate the graphics for the new use.
  const int result = ChangeScreenMode(-1, -1, -1, -1, 1);
  gFlags.changingMode = false;
  // ChangeScreenMode may have set the flag back to windowed as its last resort and still returned
  // 0.
  if (result == 0 && Config().core.windowed != wanted) {
    // The screen could only be made again in a window.
    LogWrite(FULL_SCREEN_NOT_MADE_TEXT);
    return -1;
  }
  return result;
}
