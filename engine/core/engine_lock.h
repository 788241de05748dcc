// The engine lock: recursive, handed over first come first served. StartEngine,
// ShutdownEngine and PumpMessages run under it.
#pragma once

namespace mirel {

constexpr int ENGINE_LOCK_QUEUE_SIZE = 4096;

void EngineLockEnter(void);
void EngineLockLeave(void);
// Closes the lock's events and guard once no other thread waits for it or
// holds it (threads woken by the last leave get through first); the next
// Enter creates them again. Does nothing when the caller holds the lock.
void EngineLockDestroy(void);

}  // namespace mirel
