// A trap for the one hardware fault a third-party decoder is known to raise on
// crafted input: an integer division by zero (libvorbis divides by a codebook
// dimension a damaged setup header can leave at zero). The call is abandoned
// at the fault and the caller treats the decoder as broken; any other fault
// is left alone.
#pragma once

namespace mirel {

// Runs call(context) on this thread. False when it divided by zero.
bool RunTrappingDivideByZero(void (*call)(void* context), void* context);

}  // namespace mirel
