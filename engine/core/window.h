// The engine's one main window: its creation in the window step of start-up
// (second-copy check, class and window), its window procedure, activation
// handling, the cursor, and its closing at shut-down. The message pump is in pump.cpp, the window
// styles and sizes of windowed and full-screen use in screen_mode.h.
#pragma once

#include <windows.h>
#include "include/mirel.h"  // SetMouseCursorVisible

namespace mirel {

constexpr const char* MAIN_WINDOW_CLASS = "D123987X";
constexpr const char* MAIN_WINDOW_TITLE = "Mirel";

// Styles of the two uses; the windowed one gains WS_VISIBLE when re-applied.
constexpr DWORD WINDOWED_STYLE = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;  // 0x80CA0000
constexpr DWORD WINDOWED_EX_STYLE = WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE;               // 0x300
constexpr DWORD FULL_SCREEN_STYLE = WS_POPUP;
constexpr DWORD FULL_SCREEN_EX_STYLE = WS_EX_TOPMOST;

// The window step of start-up: 0, or -1 with quitRequested set.
int CreateMainWindow(void);
// The window step of shut-down; also undoes a window step that failed half way.
int DestroyMainWindow(void);
// The last window steps of shut-down, after COM is gone: handle the window's
// last messages, unregister the class and make sure no window is left.
void FinishMainWindow(void);

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

int HandleActivation(WPARAM wParam, bool applicationActivation);

// Posts a close request to the window once.
void PostCloseRequest(void);
// Marks the program as ending (a start-up step after the window failed).
void SetQuitRequested(void);
// Full-screen start: the window takes the foreground from whoever has it.
void BringMainWindowToForeground(void);
// Windowed (1) or full-screen (0) use, as chosen before start-up.
bool IsWindowedUse(void);

// What other subsystems may know of the main window.
HWND MainWindowHandle(void);         // null before creation and after shut-down
HINSTANCE MainWindowInstance(void);  // the program's module
DWORD MainThreadId(void);            // the thread that runs the window and the pump
bool MainWindowActive(void);
bool MainWindowDestroyed(void);       // the window has received its destruction
bool MainWindowClosePosted(void);     // a close request is on its way
POINT MainWindowClientTopLeft(void);  // the client area's top left in screen coordinates

// Recomputes clientTopLeft and clientBottomRight from the client rectangle.
void UpdateClientScreenRect(void);

// ---- The message pump (pump.cpp) ----
// PumpMessages itself is public (engine.h).
int PumpMessagesInner(void);
// 1 while engine operations must wait for the window to become active.
int NeedActiveWait(void);
// Holds the caller inside the pump while the window is inactive or minimized.
void ActiveWait(void);
// Hands the activation messages queued during a pump to HandleActivation.
void HandleQueuedActivations(void);

}  // namespace mirel
