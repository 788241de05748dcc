// The build assembles the engine's pixel shaders on the build machine with an
// assembler of its own; the code it embeds must be what D3DX (Wine's
// d3dx9_43.dll here) makes of the same text, token for token.
#include <windows.h>
#include <d3dx9shader.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/build-time/shaders/shader_assembler.h"
#include "tools/build-time/shaders/shader_sources.h"

using namespace mirel;

namespace {

// D3DX's code for `text`; empty with the assembler's message when it refuses.
std::vector<uint8_t> AssembleWithD3DX(const std::string& text, std::string* message) {
  ID3DXBuffer* shader = nullptr;
  ID3DXBuffer* errors = nullptr;
  HRESULT result =
      D3DXAssembleShader(text.data(), static_cast<UINT>(text.size()), nullptr, nullptr, 0, &shader, &errors);
  std::vector<uint8_t> code;
  if (SUCCEEDED(result) && shader) {
    const auto* bytes = static_cast<const uint8_t*>(shader->GetBufferPointer());
    code.assign(bytes, bytes + shader->GetBufferSize());
  } else if (errors) {
    // Not terminated: take its size.
    message->assign(static_cast<const char*>(errors->GetBufferPointer()), errors->GetBufferSize());
  }
  if (shader) shader->Release();
  if (errors) errors->Release();
  return code;
}

TEST(ShaderAssembly, EveryEngineShaderAssemblesAsD3DXDoes) {
  const std::vector<ShaderSource> sources = EngineShaderSources();
  ASSERT_EQ(sources.size(), 69u);
  for (const ShaderSource& source : sources) {
    std::string message;
    const std::vector<uint8_t> expected = AssembleWithD3DX(source.assembly, &message);
    ASSERT_FALSE(expected.empty()) << source.fileName << ": D3DX refuses it: " << message;
    std::vector<uint8_t> code;
    std::string error;
    ASSERT_TRUE(AssemblePixelShader(source.assembly, &code, &error)) << source.fileName << ": " << error;
    EXPECT_EQ(code, expected) << source.fileName << "\n" << source.assembly;
  }
}

// Texts beyond what the engine's shaders use, in the forms both accept.
TEST(ShaderAssembly, OtherAcceptedFormsMatchD3DX) {
  const char* const texts[] = {
      // Declarations and definitions in another order, comments, blank lines.
      "ps_2_0\n"
      "// the first texture\n"
      "dcl_2d s0\n"
      "\n"
      "def c3, 0.5, -2.0, 0.25, 0.0\n"
      "dcl t0.xy\n"
      "dcl v0\n"
      "texld r0, t0, s0\n"
      "mad r1, r0, c3, v0\n"
      "add r1.rg, r1, c3.x\n"
      "mov oC0, r1.zyxw\n",
      // Swizzles of two and three components, the rgba letters.
      "ps_2_0\n"
      "dcl v0\n"
      "mov r0, v0.yz\n"
      "mul r0.ga, r0.bgr, v0.a\n"
      "mov oC0, r0\n",
  };
  for (const char* text : texts) {
    std::string message;
    const std::vector<uint8_t> expected = AssembleWithD3DX(text, &message);
    ASSERT_FALSE(expected.empty()) << text << "D3DX: " << message;
    std::vector<uint8_t> code;
    std::string error;
    ASSERT_TRUE(AssemblePixelShader(text, &code, &error)) << text << error;
    EXPECT_EQ(code, expected) << text;
  }
}

// What the assembler does not know, it refuses and says where.
TEST(ShaderAssembly, UnknownOrBrokenTextIsRefusedWithItsLine) {
  struct Case {
    const char* text;
    const char* says;
  };
  const Case cases[] = {
      {"", "no ps_2_0 line"},
      {"vs_2_0\nmov oC0, c0\n", "line 1: the first line must be ps_2_0"},
      {"ps_2_0\nfrc r0, c0\n", "line 2: unknown instruction \"frc\""},
      {"ps_2_0\nmov r0\n", "line 2: mov takes 2 operands"},
      {"ps_2_0\nmov x0, c0\n", "line 2: not a register: \"x0\""},
      {"ps_2_0\nmov r0.ax, c0\n", "line 2: bad write mask \".ax\""},
      {"ps_2_0\nmov r0, c0.xyzwx\n", "line 2: bad swizzle \".xyzwx\""},
      {"ps_2_0\nmov r0, -c0\n", "line 2: not a register: \"-c0\""},
      {"ps_2_0\ndef c0, 1.0, one, 1.0, 1.0\n", "line 2: not a number: \"one\""},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> code;
    std::string error;
    EXPECT_FALSE(AssemblePixelShader(c.text, &code, &error)) << c.text;
    EXPECT_EQ(error, c.says) << c.text;
  }
}

}  // namespace
