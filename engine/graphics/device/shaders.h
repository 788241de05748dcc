// The engine's 2D pixel shaders. Their assembled code is packed at build
// time (tools/build-time/shaders) into an archive of the engine's own format, compressed
// with the engine's block compression and embedded in the program;
// SetupShaders expands it once and creates the shaders by file name:
//   ps_nonetex_type<T>.pso                            untextured, colour type T
//   ps_blend<B>_type<T>_igcolor<C>_igtalpha<A>.pso    textured (B blend kind,
//       C 1 ignores the texture colour, A 1 ignores the texture alpha)
//   ps_mask_blend.pso                                 the mask screen over the image
// The fixed-function texture stages give the same pictures; shaders are used
// only when the device has vertex and pixel shaders 2.0.
#pragma once

#include <d3d9.h>

#include <cstddef>
#include <cstdint>

namespace mirel {

constexpr int SHADER_COLOR_TYPES = 4;
constexpr int SHADER_BLEND_KINDS = 4;

// Creates the set on the current device (or turns shaders off); logs which.
int SetupShaders(void);
void ReleaseShaders(void);
// True while the set is made and drawing uses it (else the fixed-function stages).
bool DeviceShadersInUse(void);
// The untextured shader of a colour type; the textured one of a blend kind,
// colour type and whether the texture colour / alpha is ignored (0 or 1).
// Null for arguments out of range or without shaders.
IDirect3DPixelShader9* UntexturedShader(int colorType);
IDirect3DPixelShader9* BlendShader(int blendKind, int colorType, int ignoreColor, int ignoreAlpha);
// The expanded package is kept for later devices; freed at shut-down.
void FreeShaderPackage(void);

// The package as embedded (generated at build time).
extern const uint8_t kShaderPackage[];
extern const size_t kShaderPackageSize;

// "ps_blend0_type0_igcolor0_igtalpha0.pso" with the digits filled in.
void BlendShaderName(char* out, int blendKind, int colorType, int ignoreColor, int ignoreAlpha);
void UntexturedShaderName(char* out, int colorType);

}  // namespace mirel
