/*
 * Holds the single run-state record; Engine() hands out a writable reference to it, while the
 * other two functions each read one field.
 */
#include "engine/core/engine_state.h"

namespace mirel {

namespace {

// Constant-initialised, so code running before start-up already reads "not started" and one
// processor.
constinit EngineState gEngine = {
    .started = false,
    .starting = false,
    .ending = false,
    .startDirectory = "",
    .system =
        {
            .highResCounter = false,
            .osDescription = "",
            .cpuSpeedMHz = 0,
            .cpuLevel = 0,
            .logicalProcessors = 1,
            .hasMMX = false,
            .hasSSE = false,
            .hasSSE2 = false,
        },
};

}  // namespace

EngineState& Engine() {
  return gEngine;
}

bool EngineStarted(void) {
  return gEngine.started;
}

int LogicalProcessorCount(void) {
  return gEngine.system.logicalProcessors;
}

}  // namespace mirel
