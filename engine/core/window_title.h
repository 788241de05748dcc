// The main window's caption: the engine's name until the game sets its own,
// before start-up (used when the window is made) or while the window exists.
#pragma once

namespace mirel {

// The caption while the game has set none (Config().core.windowTitle "").
constexpr const char* MAIN_WINDOW_TITLE = "Mirel";

// The caption in narrow engine text ('?' for what a UTF-8 title holds that
// code page 932 has not).
const char* MainWindowTitle(void);
// The caption as the window shows it (UTF-16, terminated); false when it does
// not fit in outChars.
bool MainWindowTitleWide(wchar_t* out, int outChars);
// Shows the caption on a window, through the wide call so that code page 932
// text reads right under any system locale.
void ShowWindowTitle(void* window);

}  // namespace mirel
