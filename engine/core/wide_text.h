// The engine's narrow text and the system's wide calls.
//
// Engine texts and paths are narrow text in the engine's code page (the one
// that matches ActiveCodePageScheme(): 932 on Japanese and on Western systems alike),
// whatever the system's ANSI code page is. Whatever reaches the system goes
// through these conversions and the wide-character calls, so Japanese file
// names work under any Windows locale.
#pragma once

namespace mirel {

// The code page of the engine's narrow text.
unsigned int EngineTextCodePage(void);

// Narrow engine text → UTF-16 (terminated). False when it does not fit or is
// not valid text in the code page.
bool EngineTextToWide(const char* text, wchar_t* out, int outChars);
// UTF-16 → narrow engine text (terminated). With `exact`, characters the code
// page cannot hold make it fail; without, they become '?'.
bool EngineTextFromWide(const wchar_t* text, char* out, int outBytes, bool exact);

}  // namespace mirel
