#include "engine/core/fatal_error.h"

#include <windows.h>

#include "engine/core/log.h"

namespace mirel {

namespace {
void (*gFatalShutdown)(void) = nullptr;
}

void SetFatalShutdown(void (*shutdown)(void)) {
  gFatalShutdown = shutdown;
}

[[noreturn]] void FatalError(const char* text) {
  LogWrite(text);
  LogWrite("\n");
  if (gFatalShutdown != nullptr) gFatalShutdown();
  // The engine lock is left to the process's end: taking it apart waits for
  // its holder and waiters, who may be what the error stopped.
  ExitProcess(static_cast<UINT>(-1));
}

}  // namespace mirel
