// The engine's 2D pixel shaders as ps_2_0 assembly text, one per file name
// the engine looks up (see engine/graphics/device/shaders.h for what each computes).
#pragma once

#include <string>
#include <vector>

struct ShaderSource {
  std::string fileName;  // "ps_....pso"
  std::string assembly;
};

std::vector<ShaderSource> EngineShaderSources();
