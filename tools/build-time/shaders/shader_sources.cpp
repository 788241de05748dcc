// Writes the assembly of every 2D pixel shader from what its name says.
//
// Registers: v0 the vertex colour (brightness, and the blend parameter as
// alpha); t0/s0 the image; t1/s1 the blend picture or mask screen; c0 holds
// 1.0, c1 the factor of colour type 3.
//
// Colour types (after the texture × vertex colour):
//   0 plain; 1 towards white by (1 − alpha); 2 inverted texture colour;
//   3 colour × 4.
// Blend kinds (the second picture, in t1/s1):
//   0 none; 1 its alpha masks the image; 2 its colour multiplies the image;
//   3 its colour replaces the image colour, the image keeps its alpha.
#include "tools/build-time/shaders/shader_sources.h"

#include <cstdio>

namespace {

const char* const kHeader =
    "ps_2_0\n"
    "def c0, 1.0, 1.0, 1.0, 1.0\n"
    "def c1, 4.0, 4.0, 4.0, 1.0\n";

// r0 holds the colour before the colour type; r0 after it.
std::string ApplyColorType(int type) {
  switch (type) {
    case 1:
      return "lrp r3.rgb, r0.a, r0, c0\nmov r0.rgb, r3\n";
    case 3:
      return "mul r0, r0, c1\n";
    default:
      return "";
  }
}

std::string Untextured(int type) {
  std::string s = kHeader;
  s += "dcl v0\n";
  if (type == 2) {
    s += "sub r0, c0, v0\n";
    s += "mov r0.a, v0.a\n";
  } else {
    s += "mov r0, v0\n";
  }
  s += ApplyColorType(type);
  s += "mov oC0, r0\n";
  return s;
}

std::string Blend(int kind, int type, int ignoreColor, int ignoreAlpha) {
  std::string s = kHeader;
  s += "dcl v0\n";
  s += "dcl t0.xy\n";
  s += "dcl_2d s0\n";
  if (kind != 0) {
    s += "dcl t1.xy\n";
    s += "dcl_2d s1\n";
  }
  s += "texld r0, t0, s0\n";
  if (kind != 0) s += "texld r1, t1, s1\n";
  if (ignoreColor) s += "mov r0.rgb, c0\n";
  if (ignoreAlpha) s += "mov r0.a, c0.a\n";
  switch (kind) {
    case 1:
      s += "mul r0.a, r0.a, r1.a\n";
      break;
    case 2:
      s += "mul r0.rgb, r0, r1\n";
      break;
    case 3:
      s += "mov r0.rgb, r1\n";
      break;
    default:
      break;
  }
  if (type == 2) {
    s += "sub r2, c0, r0\n";
    s += "mov r0.rgb, r2\n";
  }
  s += "mul r0, r0, v0\n";
  s += ApplyColorType(type);
  s += "mov oC0, r0\n";
  return s;
}

// The image with its alpha multiplied by the mask screen's red channel.
std::string MaskBlend() {
  std::string s = kHeader;
  s += "dcl v0\n";
  s += "dcl t0.xy\n";
  s += "dcl t1.xy\n";
  s += "dcl_2d s0\n";
  s += "dcl_2d s1\n";
  s += "texld r0, t0, s0\n";
  s += "texld r1, t1, s1\n";
  s += "mul r0, r0, v0\n";
  s += "mul r0.a, r0.a, r1.r\n";
  s += "mov oC0, r0\n";
  return s;
}

}  // namespace

std::vector<ShaderSource> EngineShaderSources() {
  std::vector<ShaderSource> sources;
  char name[64];
  for (int type = 0; type < 4; ++type) {
    std::snprintf(name, sizeof(name), "ps_nonetex_type%d.pso", type);
    sources.push_back({name, Untextured(type)});
  }
  for (int kind = 0; kind < 4; ++kind) {
    for (int type = 0; type < 4; ++type) {
      for (int color = 0; color < 2; ++color) {
        for (int alpha = 0; alpha < 2; ++alpha) {
          std::snprintf(name, sizeof(name), "ps_blend%d_type%d_igcolor%d_igtalpha%d.pso", kind, type, color, alpha);
          sources.push_back({name, Blend(kind, type, color, alpha)});
        }
      }
    }
  }
  sources.push_back({"ps_mask_blend.pso", MaskBlend()});
  return sources;
}
