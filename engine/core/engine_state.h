// Process-wide state of start-up and shut-down, read by the other core modules.
#pragma once

namespace mirel {

extern bool engineStarted;                     // between a successful start and the shut-down
extern bool engineStarting;                    // while the start-up runs
extern bool engineEnding;                      // set when shut-down begins
extern char startDirectory[256];               // current directory at start-up, restored at shut-down
extern bool useHighResCounter;                 // the performance counter exists (and passed the timer check)
extern char osDescription[256];                // operating-system line of the system report
extern int cpuSpeedMHz;                        // measured processor clock, 0 when not measured
extern int cpuLevel;                           // 0 no CPUID, 1 no MMX, 3 MMX, 4 +SSE, 5 +SSE2
extern int logicalProcessors;                  // from the system information
extern bool cpuHasMMX, cpuHasSSE, cpuHasSSE2;  // for the software pixel routines

}  // namespace mirel
