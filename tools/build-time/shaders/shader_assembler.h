// A Direct3D 9 pixel shader assembler for the ps_2_0 text the engine's shaders
// are written in, so that the build assembles them on the build machine itself
// (no D3DX, no Wine). It knows the instructions those shaders use; anything
// else is refused with a reason rather than guessed at.
//
// The token stream matches D3DXAssembleShader's for the same text (a test
// under Wine compares the two for every engine shader): the version token,
// the input declarations, the sampler declarations, the constant definitions,
// the other instructions in their order, then the end token.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mirel {

// Assembles `text` into `code` (little-endian tokens). False with a reason
// naming the line in `error`.
bool AssemblePixelShader(const std::string& text, std::vector<uint8_t>* code, std::string* error);

}  // namespace mirel
