// FatalError ends the process after a failure the engine cannot handle
// (corrupted allocation records, a full queue, a keyboard or mouse that
// cannot be set up): it logs the text, runs the shut-down that start-up
// installed, and exits with code -1.
#pragma once

namespace mirel {

[[noreturn]] void FatalError(const char* text);

// The shut-down FatalError runs; installed by the start-up module. Null runs
// none (only the log line is written).
void SetFatalShutdown(void (*shutdown)(void));

}  // namespace mirel
