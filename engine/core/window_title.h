// The main window's caption: the engine's name until the game sets its own,
// before start-up (used when the window is made) or while the window exists.
#pragma once

namespace mirel {

// The caption while the game has set none (Config().core.windowTitle "").
constexpr const char* MAIN_WINDOW_TITLE = "Mirel";

// The caption the window is made with (narrow engine text).
const char* MainWindowTitle(void);
// Shows the caption on a window, through the wide call so that code page 932
// text reads right under any system locale.
void ShowWindowTitle(void* window);

}  // namespace mirel
