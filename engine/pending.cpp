// Operations of subsystems that are not built yet. Each answers as a failed
// call does (-1), which the game tolerates; a subsystem removes its entries
// here when it brings the real ones.
#include "engine.h"

