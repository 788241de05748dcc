// Checks shared by the public doors of data files and saves, each refusal
// with its own log line: a call before StartEngine, a null argument, and a
// game text that must become the engine's code page 932 text exactly.
#pragma once

#include <string>

namespace mirel {

// True (with a log line naming `operation`) when the engine is not running.
bool RefusedBeforeStart(const char* operation);
// Writes the log line of a null argument to `operation`; returns -1.
int RefuseNullArgument(const char* operation);
// Game text → engine text, exactly; false with a log line when code page
// 932 cannot hold it (or it is malformed).
bool DoorTextToEngine(const char* text, std::string* out);

}  // namespace mirel
