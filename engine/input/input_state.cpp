/*
 * Keeps the one shared input state, zeroed and so not set up until StartInput.
 */
#include "engine/input/input_state.h"

namespace mirel {

namespace {

InputState gInput = {};

}  // namespace

InputState& Input() {
  return gInput;
}

}  // namespace mirel
