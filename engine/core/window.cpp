// The main window: the window step of start-up, the window procedure,
// activation, the cursor, and the window's part of shut-down.
#include "engine/core/window.h"
#include "engine/core/engine_config.h"
#include "engine/core/window_state.h"

#include <cstdio>
#include <cstring>

#include "engine/core/clock.h"
#include "include/mirel.h"
#include "engine/core/engine_state.h"
#include "engine/core/log.h"
#include "engine/core/screen_mode.h"
#include "engine/core/system_libraries.h"
#include "engine/core/engine_events.h"
#include "engine/core/wide_text.h"
#include "engine/core/window_title.h"
#include "engine/core/format_text.h"

namespace mirel {

namespace {

// The pump sits above the window and is reached through the engine events:
// true while it says the program may go on.
bool PumpOnce() {
  return Events().pumpMessages != nullptr && Events().pumpMessages() == 0;
}

// What the window step has set up, so that shut-down (or a start-up that
// failed half way) undoes exactly that and nothing else.
struct WindowStep {
  bool ran;
  bool lockCreated;
  CRITICAL_SECTION lock;  // guards the activation queue
  bool classRegistered;
  int desktopWidth, desktopHeight, desktopBits;
};

WindowStep gStep = {};

constexpr UINT ICON_RESOURCE_ID = 32512;

struct DesktopMode {
  int width, height, bits;
};

DesktopMode ReadDesktopMode() {
  HDC screen = GetDC(nullptr);
  DesktopMode mode = {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                      GetDeviceCaps(screen, PLANES) * GetDeviceCaps(screen, BITSPIXEL)};
  ReleaseDC(nullptr, screen);
  return mode;
}

// The class is a Unicode one: the window's text then holds a title in any
// language, and reading it back (GetWindowTextW) gives it whole.
bool RegisterMainWindowClass() {
  wchar_t className[sizeof(MainWindow().className)];
  if (!EngineTextToWide(MainWindow().className, className, sizeof(MainWindow().className))) return false;
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = MainWindowProc;
  windowClass.hInstance = MainWindow().instance;
  windowClass.hIcon = LoadIconA(MainWindow().instance, MAKEINTRESOURCEA(ICON_RESOURCE_ID));
  windowClass.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
  windowClass.hbrBackground = nullptr;
  windowClass.lpszMenuName = nullptr;
  windowClass.lpszClassName = className;
  LogWrite("ウインドウクラスを登録します... ");
  if (RegisterClassExW(&windowClass) == 0) return false;
  gStep.classRegistered = true;
  LogWrite("登録に成功しました\n");
  return true;
}

void UnregisterMainWindowClass() {
  if (gStep.classRegistered && UnregisterClassA(MainWindow().className, MainWindow().instance))
    gStep.classRegistered = false;
}

// Outer rectangle and styles of the window for the current use.
struct WindowPlacement {
  DWORD style, exStyle;
  int x, y, width, height;
};

WindowPlacement PlaceMainWindow(const DesktopMode& desktop) {
  WindowPlacement place = {};
  if (Config().core.windowed) {
    LogWrite("ウインドウモード起動用のウインドウを作成します\n");
    int clientWidth, clientHeight;
    GetWindowClientSize(&clientWidth, &clientHeight);
    place.style = WINDOWED_STYLE;
    place.exStyle = WINDOWED_EX_STYLE;
    RECT outer = {0, 0, clientWidth, clientHeight};
    AdjustWindowRectEx(&outer, place.style, FALSE, place.exStyle);
    place.width = outer.right - outer.left;
    place.height = outer.bottom - outer.top;
    place.x = (desktop.width - place.width) / 2;
    place.y = (desktop.height - place.height) / 2;
    MainWindow().captionHeight = -outer.top;
  } else {
    LogWrite("フルスクリーンモード用のウインドウを作成します\n");
    place.style = FULL_SCREEN_STYLE;
    place.exStyle = FULL_SCREEN_EX_STYLE;
    GetMainScreenSize(&place.width, &place.height);
  }
  return place;
}

// Before a change of activation, the loading threads finish the steps they
// handed to the main thread, so that no device work is left half done.
void FinishQueuedMainThreadCalls() {
  if (Events().pendingAsyncCount == nullptr || Events().runMainThreadCalls == nullptr) return;
  while (Events().pendingAsyncCount() > 0) {
    Events().runMainThreadCalls();
    Sleep(LogicalProcessorCount() > 1 ? 0 : 2);
  }
}

void OnActivationMessage(WPARAM wParam, bool applicationActivation) {
  FinishQueuedMainThreadCalls();
  MainWindowState& w = MainWindow();
  // Inside the pump the handling waits until dispatching is over, so that
  // graphics and sound are never restored from a nested dispatch.
  if (w.inPump && gStep.lockCreated) {
    EnterCriticalSection(&gStep.lock);
    const bool queued = w.activationCount < ACTIVATION_QUEUE_SIZE;
    if (queued) {
      w.activationQueue[w.activationWrite] = {wParam, applicationActivation};
      w.activationWrite = (w.activationWrite + 1) % ACTIVATION_QUEUE_SIZE;
      w.activationCount++;
    }
    LeaveCriticalSection(&gStep.lock);
    if (queued) return;
  }
  HandleActivation(wParam, applicationActivation);
}

void OnPaint(HWND window) {
  MainWindowState& w = MainWindow();
  RECT client;
  GetClientRect(window, &client);
  w.inPaint = true;
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  bool repaint = false;
  if (Config().core.windowed) {
    if (!EngineStarted()) {
      FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    } else if (!w.active && !w.minimized && Events().drawingToBackBuffer && Events().drawingToBackBuffer() &&
               Events().repaintFromBackBuffer) {
      // Only a program held by the inactive wait needs the last frame shown
      // again; a running one presents the next frame anyway. Under Wine each
      // presentation invalidates the window once more (the device's drawable
      // changes its pixel format and back), so repaints are always spaced by
      // the throttle, or they would feed each other without end.
      const int now = NowMilliseconds();
      if (now - w.lastRedrawTime >= REDRAW_INTERVAL_MS || now < w.lastRedrawTime) {
        repaint = true;
        w.lastRedrawTime = now;
        w.redrawPending = false;
      } else {
        w.redrawPending = true;
      }
    }
  }
  EndPaint(window, &paint);
  if (repaint) Events().repaintFromBackBuffer(window);
  w.inPaint = false;
}

void OnDisplayChange(WPARAM wParam, LPARAM lParam) {
  if (!Config().core.windowed) return;
  const int bits = static_cast<int>(wParam);
  const int width = LOWORD(lParam), height = HIWORD(lParam);
  if (width == gStep.desktopWidth && height == gStep.desktopHeight && bits == gStep.desktopBits) return;
  const int oldBits = gStep.desktopBits;
  gStep.desktopWidth = width;
  gStep.desktopHeight = height;
  gStep.desktopBits = bits;

  int clientWidth, clientHeight;
  GetWindowClientSize(&clientWidth, &clientHeight);
  if (bits == 24 || (bits == 8 && oldBits != 8) || width < clientWidth || height < clientHeight) {
    LogWrite("復元関数が登録されていないためか画面が２４ビットカラーに変更されたため終了します\n");
    LogWrite("またはスクリーンが小さすぎるためか色ビット数の違いが大きいためか終了します\n");
    PostCloseRequest();
    return;
  }
  if (Events().displayChanged) Events().displayChanged();
}

void HideCursorIfChosen() {
  if (!MainWindow().cursorVisible) SetCursor(nullptr);
}

}  // namespace

void PostCloseRequest(void) {
  MainWindowState& w = MainWindow();
  if (w.closePosted || w.mainWindow == nullptr) return;
  w.closePosted = true;
  PostMessageA(w.mainWindow, WM_CLOSE, 0, 0);
}

void SetQuitRequested(void) {
  MainWindow().quitRequested = true;
}

bool IsWindowedUse(void) {
  return Config().core.windowed;
}

HWND MainWindowHandle(void) {
  return MainWindow().mainWindow;
}

HINSTANCE MainWindowInstance(void) {
  return MainWindow().instance;
}

DWORD MainThreadId(void) {
  return MainWindow().mainThreadId;
}

bool MainWindowActive(void) {
  return MainWindow().active;
}

bool MainWindowDestroyed(void) {
  return MainWindow().windowDestroyed;
}

bool MainWindowClosePosted(void) {
  return MainWindow().closePosted;
}

POINT MainWindowClientTopLeft(void) {
  return MainWindow().clientTopLeft;
}

void BringMainWindowToForeground(void) {
  HWND window = MainWindow().mainWindow;
  if (window == nullptr) return;
  // Windows lets a process take the foreground only in some states; bringing
  // the window up on top first and setting it active makes the request hold.
  SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  SetForegroundWindow(window);
  SetActiveWindow(window);
  SetFocus(window);
}

void HandleQueuedActivations(void) {
  MainWindowState& w = MainWindow();
  if (!gStep.lockCreated) return;
  for (;;) {
    EnterCriticalSection(&gStep.lock);
    if (w.activationCount == 0) {
      LeaveCriticalSection(&gStep.lock);
      return;
    }
    const ActivationEntry entry = w.activationQueue[w.activationRead];
    w.activationRead = (w.activationRead + 1) % ACTIVATION_QUEUE_SIZE;
    w.activationCount--;
    LeaveCriticalSection(&gStep.lock);
    HandleActivation(entry.wParam, entry.applicationActivation);
  }
}

int HandleActivation(WPARAM wParam, bool applicationActivation) {
  MainWindowState& w = MainWindow();
  const bool nowActive = wParam >= 1 && wParam <= 0xFFFF;
  if (nowActive == w.active) return 0;
  w.active = nowActive;

  if (nowActive) {
    if (Events().windowActivated) Events().windowActivated(Config().core.windowed ? 1 : 0);
    // Movies would resume here; this engine has none.
    if (Events().pauseAllSounds) Events().pauseAllSounds(0);
    if (Events().reacquireInputDevices) Events().reacquireInputDevices();
  } else {
    if (!Config().core.windowed) {
      // A full-screen program gives the desktop back while it is away.
      ChangeDisplaySettingsA(nullptr, 0);
      if (w.mainWindow != nullptr) ShowWindow(w.mainWindow, SW_MINIMIZE);
      if (Events().pauseAllSounds) Events().pauseAllSounds(1);
    }
    ClipCursor(nullptr);
  }
  if (Events().refreshPadEffects) Events().refreshPadEffects();
  return 0;
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  MainWindowState& w = MainWindow();
  switch (message) {
    case WM_DESTROY:
      LogWrite("ウインドウが破棄されようとしています\n");
      w.windowDestroyed = true;
      PostQuitMessage(0);
      w.quitRequested = true;
      LogWrite("ソフトを終了する準備が整いました\n");
      return 0;

    case WM_MOVE:
      if (ScreenModeChanging()) break;
      GetWindowRect(window, &w.windowRect);
      if (Config().core.windowed) UpdateClientScreenRect();
      break;

    case WM_SIZE:
      if (ScreenModeChanging()) break;
      GetWindowRect(window, &w.windowRect);
      w.minimized = wParam == SIZE_MINIMIZED;
      // A minimized window has no client area to fit.
      if (wParam != SIZE_MAXIMIZED && !w.minimized) FitWindowToScreen();
      break;

    case WM_PAINT:
      OnPaint(window);
      return 0;

    case WM_CLOSE:
      LogWrite("ウインドウを閉じようとしています\n");
      // DestroyWindow hides a visible window first, and hiding waits (up to
      // 2 s under Wine) for a window manager to confirm the unmap; a window
      // that goes anyway is destroyed as it stands.
      SetWindowLongPtrA(window, GWL_STYLE, GetWindowLongPtrA(window, GWL_STYLE) & ~WS_VISIBLE);
      DestroyWindow(window);
      if (w.closing == CLOSING_NONE) w.closing = CLOSING_REQUESTED;
      return 0;

    case WM_ACTIVATE:
      OnActivationMessage(wParam, false);
      break;

    case WM_ACTIVATEAPP:
      if (wParam == FALSE) OnActivationMessage(wParam, true);
      break;

    case WM_SETCURSOR:
      if (!w.cursorVisible && LOWORD(lParam) == HTCLIENT) {
        SetCursor(nullptr);
        return TRUE;
      }
      break;

    case WM_MOUSEMOVE:
      HideCursorIfChosen();
      break;

    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      if (Events().recordMouseClick)
        Events().recordMouseClick(message == WM_LBUTTONDOWN ? 1 : message == WM_RBUTTONDOWN ? 2 : 4);
      HideCursorIfChosen();
      break;

    case WM_DISPLAYCHANGE:
      OnDisplayChange(wParam, lParam);
      break;

    case WM_SYSCOMMAND:
      // The program must stay visible while it runs.
      if ((wParam & 0xFFF0) == SC_SCREENSAVE || (wParam & 0xFFF0) == SC_MONITORPOWER) return 1;
      break;

    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
      if (Events().addMouseWheel) Events().addMouseWheel(GET_WHEEL_DELTA_WPARAM(wParam), message == WM_MOUSEHWHEEL);
      return 0;

    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

int CreateMainWindow(void) {
  MainWindowState& w = MainWindow();
  const int cursorChoice = w.cursorChoice;
  memset(&w, 0, sizeof(w));
  w.cursorChoice = cursorChoice;
  w.cursorVisible = true;
  w.instance = GetModuleHandleA(nullptr);
  w.mainThreadId = GetCurrentThreadId();
  FormatText(w.className, sizeof(w.className), "%s", MAIN_WINDOW_CLASS);
  FormatText(w.windowTitle, sizeof(w.windowTitle), "%s", MainWindowTitle());
  ForgetWindowStyleApplied();

  gStep = {};
  gStep.ran = true;
  InitializeCriticalSection(&gStep.lock);
  gStep.lockCreated = true;

  const DesktopMode desktop = ReadDesktopMode();
  gStep.desktopWidth = desktop.width;
  gStep.desktopHeight = desktop.height;
  gStep.desktopBits = desktop.bits;

  LogWrite("ソフトの二重起動検査... ");
  if (FindWindowA(w.className, nullptr) != nullptr) {
    LogWrite("二重起動されています、ソフトを終了します\n");
    w.quitRequested = true;
    return -1;
  }
  LogWrite("二重起動はされていませんでした\n");

  if (!RegisterMainWindowClass()) w.quitRequested = true;

  const WindowPlacement place = PlaceMainWindow(desktop);
  wchar_t className[sizeof(w.className)], title[CONFIG_WINDOW_TITLE_BYTES];
  EngineTextToWide(w.className, className, sizeof(w.className));
  MainWindowTitleWide(title, CONFIG_WINDOW_TITLE_BYTES);
  HWND window = CreateWindowExW(place.exStyle, className, title, place.style, place.x, place.y, place.width,
                                place.height, nullptr, nullptr, w.instance, nullptr);
  if (window == nullptr) {
    w.quitRequested = true;
    return LogWrite("ウインドウの作成に失敗しました\n");
  }
  w.mainWindow = window;
  ShowWindowTitle(window);
  // A class this start did not register may carry another window procedure:
  // such a window cannot be the engine's.
  if (!gStep.classRegistered) return -1;
  LogWrite("ウインドウの作成に成功しました\n");
  LogWrite("ウインドウを表示します\n");
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);

  w.closePosted = false;
  w.windowDestroyed = false;
  w.active = true;

  if (!Config().core.windowed) {
    LogWrite("カーソルを不可視にしました\n");
    SetCursor(nullptr);
  }
  LogWrite("ＩＭＥを無効にしました\n");
  if (SystemLibraries().WINNLSEnableIME) SystemLibraries().WINNLSEnableIME(window, FALSE);
  if (Config().core.windowed) UpdateClientScreenRect();
  SetMouseCursorVisible(Config().core.windowed ? 1 : 0);
  BringWindowToTop(window);
  FitWindowToScreen();
  return 0;
}

int DestroyMainWindow(void) {
  if (!gStep.ran) return 0;
  MainWindowState& w = MainWindow();
  w.closing = CLOSING_SHUTDOWN;

  HWND window = w.mainWindow;
  if (window != nullptr && !w.windowDestroyed) {
    if (SystemLibraries().WINNLSEnableIME) SystemLibraries().WINNLSEnableIME(window, TRUE);
    if (!w.cursorVisible) {
      while (ShowCursor(TRUE) < 0) {
      }
      w.cursorVisible = true;
      PostMessageA(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    }
    // Window regions and menus are never made by this engine.
    PostCloseRequest();
    // Only the thread that made the window can take its last messages.
    if (GetCurrentThreadId() == w.mainThreadId) {
      while (!w.windowDestroyed && IsWindow(window) && PumpOnce()) {
      }
      // A start-up that failed after creating the window has already asked
      // to quit, so the pump takes no more messages: close it directly.
      if (!w.windowDestroyed && IsWindow(window)) SendMessageA(window, WM_CLOSE, 0, 0);
    }
  }
  UnregisterMainWindowClass();

  if (gStep.lockCreated) DeleteCriticalSection(&gStep.lock);
  gStep.lockCreated = false;
  // Graphics frees the list when it is shut down; without graphics it goes
  // with the window, so that nothing outlives the engine.
  FreeDisplayModeList();
  return 0;
}

void FinishMainWindow(void) {
  if (!gStep.ran) return;
  MainWindowState& w = MainWindow();
  if (w.mainWindow != nullptr && GetCurrentThreadId() == w.mainThreadId) {
    while (!w.windowDestroyed && IsWindow(w.mainWindow) && PumpOnce()) {
    }
  }
  UnregisterMainWindowClass();
  for (;;) {
    HWND left = FindWindowA(w.className, nullptr);
    if (left == nullptr || left != w.mainWindow || !DestroyWindow(left)) break;
    Sleep(100);
  }
  // A class cannot go while a window of it is left: try again once it is gone.
  UnregisterMainWindowClass();
  // The quit message the window's destruction posted has done its work; a
  // later start on this thread must not find it.
  if (GetCurrentThreadId() == w.mainThreadId) {
    MSG quit;
    while (PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
  }
  w.mainWindow = nullptr;
  gStep.ran = false;
}

}  // namespace mirel
