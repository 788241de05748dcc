// The trap: the processor state is captured before the call; a vectored
// exception handler that sees a division by zero while a trapped call runs on
// the faulting thread resumes the thread with that captured state, as a C
// longjmp would, so the trap reports the fault. The abandoned frames are
// decoder C code with nothing to clean up; nothing is unwound.
#include "engine/sound/fault_trap.h"

#include <windows.h>

namespace mirel {

namespace {

struct Trap {
  CONTEXT resume;  // the state just after the capture below
  volatile LONG fired;
};

thread_local Trap* tTrap = nullptr;
LONG gHandlerInstalled = 0;

LONG CALLBACK DivideByZeroHandler(EXCEPTION_POINTERS* pointers) {
  Trap* trap = tTrap;
  if (trap == nullptr || pointers->ExceptionRecord->ExceptionCode != EXCEPTION_INT_DIVIDE_BY_ZERO)
    return EXCEPTION_CONTINUE_SEARCH;
  trap->fired = 1;
  *pointers->ContextRecord = trap->resume;
  return EXCEPTION_CONTINUE_EXECUTION;
}

}  // namespace

bool RunTrappingDivideByZero(void (*call)(void* context), void* context) {
  if (InterlockedCompareExchange(&gHandlerInstalled, 1, 0) == 0) AddVectoredExceptionHandler(1, DivideByZeroHandler);
  Trap trap;
  Trap* volatile outer = tTrap;
  trap.fired = 0;
  RtlCaptureContext(&trap.resume);
  // After a fault, execution comes back here a second time with fired set.
  if (trap.fired) {
    tTrap = outer;
    return false;
  }
  tTrap = &trap;
  call(context);
  tTrap = outer;
  return true;
}

}  // namespace mirel
