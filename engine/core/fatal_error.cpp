#include "engine/core/fatal_error.h"

#include <windows.h>

#include "engine/core/engine_lock.h"
#include "engine/core/log.h"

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
  EngineLockDestroy();
  ExitProcess(static_cast<UINT>(-1));
}
