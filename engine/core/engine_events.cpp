/*
 * Holds the single event table, zero-initialised so every entry starts null.
 */
#include "engine/core/engine_events.h"

namespace mirel {

namespace {

EngineEvents gEngineEvents = {};

}  // namespace

EngineEvents& Events() {
  return gEngineEvents;
}

}  // namespace mirel
