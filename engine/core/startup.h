// Engine start-up and shut-down in their fixed order, and FatalError.
// StartEngine/ShutdownEngine are public (engine.h); these are for the engine.
#pragma once

// The inner steps, run under the engine lock. FatalError also uses them.
int StartEngineInner(void);
int ShutdownEngineInner(void);

[[noreturn]] void FatalError(const char* text);
