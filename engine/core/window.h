// The engine's one main window: its creation in the window step of start-up
// (second-copy check, class and window), its window procedure, activation
// handling, and its closing at shut-down. The message pump (pump.h) sits
// above it; below it are the window's record (window_state.h), the cursor
// (cursor.h), the caption (window_title.h) and the window styles and sizes
// of windowed and full-screen use (screen_mode.h).
#pragma once

#include <windows.h>

namespace mirel {

constexpr const char* MAIN_WINDOW_CLASS = "D123987X";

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

// Hands the activation messages queued during a pump to HandleActivation.
void HandleQueuedActivations(void);

}  // namespace mirel
