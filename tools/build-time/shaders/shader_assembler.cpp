/*
 * Turns ps_2_0 text into Direct3D 9 shader code, line by line. AssemblePixelShader cuts each line
 * into a mnemonic and operands; AssembleLine finds the mnemonic's encoding and builds the register
 * tokens, a write mask on destinations and a swizzle on sources. Tokens gather in Sections and are
 * joined only after the last line, so the order of declarations in the text does not matter. A
 * failure passes up as false with a reason, and the caller's code buffer changes only on success.
 */
#include "tools/build-time/shaders/shader_assembler.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace mirel {

namespace {

// Token layout of Direct3D 9 shader code.
constexpr uint32_t kVersionPs20 = 0xFFFF0200;
constexpr uint32_t kEndToken = 0x0000FFFF;
// Marks a token as a parameter. The four floats of a def are raw bits and go without it.
constexpr uint32_t kParameterBit = 0x80000000;
constexpr uint32_t kOpDcl = 0x1F;
constexpr uint32_t kOpDef = 0x51;
constexpr int kLengthShift = 24;
constexpr int kMaskShift = 16;
constexpr int kSwizzleShift = 16;
constexpr uint32_t kFullMask = 0xF;
constexpr uint32_t kIdentitySwizzle = 0xE4;  // x y z w
constexpr int kSamplerTypeShift = 27;

// Register types (D3DSPR_*), as written in assembly.
struct RegisterName {
  const char* prefix;
  uint32_t type;
};
constexpr RegisterName kRegisters[] = {
    {"oC", 8},  // colour output
    {"r", 0},   // temporary
    {"v", 1},   // input (colour)
    {"c", 2},   // constant
    {"t", 3},   // texture coordinate
    {"s", 10},  // sampler
};

// The arithmetic instructions and their source counts.
struct Operation {
  const char* name;
  uint32_t opcode;
  int sources;
};
// A new row is enough for an instruction with one destination followed by plain sources; modifiers
// such as _sat or a leading minus are not parsed.
constexpr Operation kOperations[] = {
    {"mov", 0x01, 1}, {"add", 0x02, 2}, {"sub", 0x03, 2},   {"mad", 0x04, 3},
    {"mul", 0x05, 2}, {"lrp", 0x12, 3}, {"texld", 0x42, 2},
};

// Sampler declarations and their texture types (D3DSTT_*).
struct SamplerKind {
  const char* name;
  uint32_t textureType;
};
constexpr SamplerKind kSamplerKinds[] = {{"dcl_2d", 2}, {"dcl_cube", 3}, {"dcl_volume", 4}};

struct Register {
  uint32_t type = 0;
  uint32_t number = 0;
  std::string components;  // what follows the dot, if anything
};

// The five-bit type is split: its low three bits go to bits 28-30, the upper two to bits 11-12.
// For s1, type 10 gives 0x20000000 and 0x800, so the token is 0xA0000801.
uint32_t RegisterToken(const Register& r) {
  return kParameterBit | ((r.type & 7) << 28) | ((r.type & 0x18) << 8) | r.number;
}

// Carriage return counts as blank because getline cuts at the line feed only, which leaves one at
// the end of CRLF lines.
std::string Trim(const std::string& s) {
  size_t begin = s.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return "";
  size_t end = s.find_last_not_of(" \t\r");
  return s.substr(begin, end - begin + 1);
}

// Reads a prefix, a decimal number and an optional dot part. The letters after the dot are only
// stored, since WriteMask and Swizzle read them by different rules. No two prefixes start alike,
// so once one matches, a bad remainder can break straight to the error.
bool ParseRegister(const std::string& text, Register* out, std::string* error) {
  for (const RegisterName& name : kRegisters) {
    const size_t length = std::strlen(name.prefix);
    if (text.compare(0, length, name.prefix) != 0) continue;
    size_t pos = length;
    if (pos >= text.size() || text[pos] < '0' || text[pos] > '9') break;
    uint32_t number = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') number = number * 10 + (text[pos++] - '0');
    // The number has the token's low 11 bits; a larger one would run into the type bits at 11-12.
    if (number > 0x7FF) break;
    out->type = name.type;
    out->number = number;
    out->components.clear();
    if (pos < text.size()) {
      if (text[pos] != '.' || pos + 1 == text.size()) break;
      out->components = text.substr(pos + 1);
    }
    return true;
  }
  *error = "not a register: \"" + text + "\"";
  return false;
}

// x y z w or r g b a → 0..3; -1 otherwise.
int ComponentIndex(char c) {
  const char* xyzw = std::strchr("xyzw", c);
  if (c != '\0' && xyzw) return static_cast<int>(xyzw - "xyzw");
  const char* rgba = std::strchr("rgba", c);
  if (c != '\0' && rgba) return static_cast<int>(rgba - "rgba");
  return -1;
}

// Sets one bit per component, x lowest: ".rgb" gives 7 and ".xyw" gives 1 + 2 + 8 = 0xB. No
// components means all four.
bool WriteMask(const Register& r, uint32_t* mask, std::string* error) {
  if (r.components.empty()) {
    *mask = kFullMask;
    return true;
  }
  *mask = 0;
  // Starting at -1 lets the one comparison below refuse unknown letters too, as ComponentIndex
  // returns -1 for them.
  int previous = -1;
  for (char c : r.components) {
    const int index = ComponentIndex(c);
    // Components of a mask come in order, each once.
    if (index <= previous) {
      *error = "bad write mask \"." + r.components + "\"";
      return false;
    }
    *mask |= 1u << index;
    previous = index;
  }
  return true;
}

// One to four components; fewer than four repeat the last.
bool Swizzle(const Register& r, uint32_t* swizzle, std::string* error) {
  if (r.components.empty()) {
    *swizzle = kIdentitySwizzle;
    return true;
  }
  if (r.components.size() > 4) {
    *error = "bad swizzle \"." + r.components + "\"";
    return false;
  }
  *swizzle = 0;
  // Kept outside the loop so that the last component given fills the remaining places: ".a"
  // becomes 3, 3, 3, 3 = 0xFF, and ".xy" becomes 0, 1, 1, 1 = 0x54.
  int index = 0;
  for (int i = 0; i < 4; ++i) {
    if (i < static_cast<int>(r.components.size())) {
      index = ComponentIndex(r.components[i]);
      if (index < 0) {
        *error = "bad swizzle \"." + r.components + "\"";
        return false;
      }
    }
    *swizzle |= static_cast<uint32_t>(index) << (2 * i);
  }
  return true;
}

bool DestinationToken(const std::string& text, uint32_t* token, std::string* error) {
  Register r;
  uint32_t mask = 0;
  if (!ParseRegister(text, &r, error) || !WriteMask(r, &mask, error)) return false;
  *token = RegisterToken(r) | (mask << kMaskShift);
  return true;
}

bool SourceToken(const std::string& text, uint32_t* token, std::string* error) {
  Register r;
  uint32_t swizzle = 0;
  if (!ParseRegister(text, &r, error) || !Swizzle(r, &swizzle, error)) return false;
  *token = RegisterToken(r) | (swizzle << kSwizzleShift);
  return true;
}

// Blank text gives no operands, but an empty place between or after commas counts as one, so
// "r0,,r1" yields three and the empty one is refused later as a register or number.
std::vector<std::string> SplitOperands(const std::string& text) {
  std::vector<std::string> operands;
  std::string rest = Trim(text);
  if (rest.empty()) return operands;
  size_t start = 0;
  while (true) {
    const size_t comma = rest.find(',', start);
    operands.push_back(Trim(rest.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return operands;
}

// The length counts the tokens that follow, not this one: a mov has a destination and one source,
// so it starts with 0x02000001.
uint32_t InstructionToken(uint32_t opcode, size_t parameters) {
  return opcode | (static_cast<uint32_t>(parameters) << kLengthShift);
}

bool FloatBits(const std::string& text, uint32_t* bits) {
  if (text.empty()) return false;
  char* end = nullptr;
  const float value = std::strtof(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return false;
  std::memcpy(bits, &value, sizeof(value));
  return true;
}

// The tokens of one line, sorted into the part of the code they belong to.
struct Sections {
  // Each list keeps the order of the text; only the lists are rearranged against each other.
  std::vector<uint32_t> inputs, samplers, constants, instructions;
};

// May leave part of an instruction in `out` when a later operand fails, so the caller has to drop
// the sections on false.
bool AssembleLine(const std::string& mnemonic, const std::vector<std::string>& operands, Sections* out,
                  std::string* error) {
  auto expect = [&](size_t count) {
    if (operands.size() == count) return true;
    *error = mnemonic + " takes " + std::to_string(count) + " operands";
    return false;
  };
  uint32_t token = 0;
  if (mnemonic == "dcl") {
    if (!expect(1) || !DestinationToken(operands[0], &token, error)) return false;
    // The middle token describes the declaration; for an input it carries nothing but the
    // parameter bit. "dcl v0" gives 0x0200001F, 0x80000000, 0x900F0000.
    out->inputs.insert(out->inputs.end(), {InstructionToken(kOpDcl, 2), kParameterBit, token});
    return true;
  }
  for (const SamplerKind& kind : kSamplerKinds) {
    if (mnemonic != kind.name) continue;
    if (!expect(1) || !DestinationToken(operands[0], &token, error)) return false;
    out->samplers.insert(out->samplers.end(),
                         {InstructionToken(kOpDcl, 2), kParameterBit | (kind.textureType << kSamplerTypeShift), token});
    return true;
  }
  if (mnemonic == "def") {
    if (!expect(5) || !DestinationToken(operands[0], &token, error)) return false;
    // Five parameters: the destination and four floats.
    out->constants.insert(out->constants.end(), {InstructionToken(kOpDef, 5), token});
    for (size_t i = 1; i < 5; ++i) {
      uint32_t bits = 0;
      if (!FloatBits(operands[i], &bits)) {
        *error = "not a number: \"" + operands[i] + "\"";
        return false;
      }
      out->constants.push_back(bits);
    }
    return true;
  }
  for (const Operation& operation : kOperations) {
    if (mnemonic != operation.name) continue;
    if (!expect(1 + operation.sources) || !DestinationToken(operands[0], &token, error)) return false;
    out->instructions.push_back(InstructionToken(operation.opcode, operands.size()));
    out->instructions.push_back(token);
    for (size_t i = 1; i < operands.size(); ++i) {
      if (!SourceToken(operands[i], &token, error)) return false;
      out->instructions.push_back(token);
    }
    return true;
  }
  *error = "unknown instruction \"" + mnemonic + "\"";
  return false;
}

}  // namespace

bool AssemblePixelShader(const std::string& text, std::vector<uint8_t>* code, std::string* error) {
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  bool versionSeen = false;
  Sections sections;
  while (std::getline(lines, line)) {
    // Counted before blank and comment lines are skipped, so error messages give the line as it
    // stands in the text.
    ++number;
    const size_t comment = line.find("//");
    if (comment != std::string::npos) line.erase(comment);
    line = Trim(line);
    if (line.empty()) continue;
    const size_t space = line.find_first_of(" \t");
    const std::string mnemonic = line.substr(0, space);
    std::string lineError;
    // Only blank or comment lines may precede the version. A second ps_2_0 line would reach
    // AssembleLine and fail as an unknown instruction.
    if (!versionSeen) {
      if (line != "ps_2_0") {
        *error = "line " + std::to_string(number) + ": the first line must be ps_2_0";
        return false;
      }
      versionSeen = true;
      continue;
    }
    const std::vector<std::string> operands =
        SplitOperands(space == std::string::npos ? std::string() : line.substr(space));
    if (!AssembleLine(mnemonic, operands, &sections, &lineError)) {
      *error = "line " + std::to_string(number) + ": " + lineError;
      return false;
    }
  }
  if (!versionSeen) {
    *error = "no ps_2_0 line";
    return false;
  }
  std::vector<uint32_t> tokens = {kVersionPs20};
  // The engine's texts put def ahead of dcl, so this step moves the constants behind the
  // declarations.
  for (const auto* part : {&sections.inputs, &sections.samplers, &sections.constants, &sections.instructions})
    tokens.insert(tokens.end(), part->begin(), part->end());
  tokens.push_back(kEndToken);
  code->clear();
  for (uint32_t t : tokens) {
    // Shifting out the lowest byte first gives little-endian code on any host: 0xFFFF0200 becomes
    // 00 02 FF FF.
    for (int shift = 0; shift < 32; shift += 8) code->push_back(static_cast<uint8_t>(t >> shift));
  }
  return true;
}

}  // namespace mirel
