#include "engine/core/engine_state.h"

#include "engine/core/codepage.h"

namespace mirel {

bool engineStarted = false;
bool engineStarting = false;
bool engineEnding = false;
char startDirectory[256] = "";
bool useHighResCounter = false;
char osDescription[256] = "";
int cpuSpeedMHz = 0;
int cpuLevel = 0;
int logicalProcessors = 1;
bool cpuHasMMX = false, cpuHasSSE = false, cpuHasSSE2 = false;
int CodePageScheme = CODEPAGE_SCHEME_SHIFTJIS;

}  // namespace mirel
