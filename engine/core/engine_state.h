// The engine's run state: whether it is starting, running or ending, and what
// start-up found out about the machine. The start-up module writes it (and
// the system report fills in the machine's facts); other subsystems ask
// through EngineStarted and LogicalProcessorCount.
#pragma once

namespace mirel {

// Facts about the machine, measured once at start-up.
struct SystemFacts {
  bool highResCounter;           // the performance counter exists (and passed the timer check)
  char osDescription[256];       // operating-system line of the system report
  int cpuSpeedMHz;               // measured processor clock, 0 when not measured
  int cpuLevel;                  // 0 no CPUID, 1 no MMX, 3 MMX, 4 +SSE, 5 +SSE2
  int logicalProcessors;         // from the system information; 1 until measured
  bool hasMMX, hasSSE, hasSSE2;  // for the software pixel routines
};

struct EngineState {
  bool started;              // between a successful start and the shut-down
  bool starting;             // while the start-up runs
  bool ending;               // set when shut-down begins
  char startDirectory[256];  // current directory at start-up, restored at shut-down
  SystemFacts system;
};

// The record itself, for the start-up module, the system report and tests.
EngineState& Engine();

bool EngineStarted(void);
int LogicalProcessorCount(void);

}  // namespace mirel
