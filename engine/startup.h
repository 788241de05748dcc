// The top of the engine: StartEngine and ShutdownEngine (public, engine.h)
// bring every subsystem up in one fixed order and take them down in the
// reverse sense, each step logged. This is the only engine file that knows
// every subsystem; it installs the shut-down FatalError runs.
#pragma once

namespace mirel {

// The inner steps, run under the engine lock.
int StartEngineInner(void);
int ShutdownEngineInner(void);

}  // namespace mirel
