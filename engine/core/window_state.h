// The main window's record, shared by the core files that run the window:
// the window procedure, the pump, the cursor, the caption and the screen
// mode. It sits below all of them, so that none needs another's header for
// it. Other subsystems ask through the functions of window.h. Windowed or
// full-screen use is a setting: Config().core.windowed (engine_config.h).
#pragma once

#include <windows.h>

namespace mirel {

constexpr int ACTIVATION_QUEUE_SIZE = 512;
constexpr int REDRAW_INTERVAL_MS = 64;  // repaints from the back buffer, at most one per interval

// closing
enum : int { CLOSING_NONE = 0, CLOSING_SHUTDOWN = 1, CLOSING_REQUESTED = 4 };

struct ActivationEntry {
  WPARAM wParam;
  bool applicationActivation;  // WM_ACTIVATEAPP rather than WM_ACTIVATE
};

struct MainWindowState {
  HWND mainWindow;  // null before creation and after shut-down
  HINSTANCE instance;
  DWORD mainThreadId;  // only this thread runs the message loop
  char className[64];
  char windowTitle[64];
  bool active;
  bool minimized;
  bool closePosted;
  bool windowDestroyed;
  bool quitRequested;
  int closing;
  bool inPump;
  bool pumpBusy;
  ActivationEntry activationQueue[ACTIVATION_QUEUE_SIZE];
  int activationCount;
  int activationRead;
  int activationWrite;
  POINT clientTopLeft;  // client area in screen coordinates
  POINT clientBottomRight;
  RECT windowRect;
  bool cursorVisible;
  int cursorChoice;  // last flag given to SetMouseCursorVisible
  int waitStartTime;
  bool redrawPending;
  int lastRedrawTime;
  bool inPaint;
  int captionHeight;  // for layered windows
};

// The one record, reached by the core files that run the window.
MainWindowState& MainWindow();

// Recomputes clientTopLeft and clientBottomRight from the client rectangle.
void UpdateClientScreenRect(void);

}  // namespace mirel
