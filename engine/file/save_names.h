// Which names may name a company, a game or a save file: each becomes one
// folder or file name under the user's application-data folder, so none may
// reach outside it or mean something else to the file system. No Windows calls.
#pragma once

#include <string>

namespace mirel {

// The temporary file a save is written to before it takes the save's place:
// the save's name with this character after it. Save names may not end with it.
constexpr wchar_t SAVE_TEMPORARY_SUFFIX = L'~';

// True when `name` (UTF-16) is not empty, holds no control character, none
// of \ / : * ? " < > |, no "..", does not end with '.' or ' ', and is not a
// device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with or without an
// extension, in any case). A save file's name may not end with
// SAVE_TEMPORARY_SUFFIX either.
bool SaveNameAllowed(const std::wstring& name, bool saveFileName);

}  // namespace mirel
