#include "engine/core/engine_config.h"

namespace mirel {

namespace {

// Constant-initialised: the settings hold their defaults before any code
// runs, so a setter called from another file's start-up code finds them.
constinit EngineConfig gConfig = {};

}  // namespace

EngineConfig& Config() {
  return gConfig;
}

}  // namespace mirel
