// Parameters of a queued load, packed one after another without alignment:
// an int as 4 bytes; a block as a 2-byte length (bytes + 2) and the bytes; a
// text as a 2-byte length (bytes + terminator + 2, or 2 alone for no text)
// and the text with its terminator. Packing runs twice: with no buffer to
// add up the size, then into the allocated request.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mirel {

enum ParamKind : int { PARAM_INT = 0, PARAM_BLOCK = 1, PARAM_TEXT = 2 };

// Largest block or text (with its terminator) that a 2-byte length can hold.
constexpr int PARAM_MAX_BYTES = 0xFFFF - 2;

struct ParamPacker {
  uint8_t* buffer;  // null: only count
  size_t size;      // bytes packed so far
  bool failed;      // a block or text too long for its length field
};

struct ParamCursor {
  const uint8_t* at;
  const uint8_t* end;
  bool failed;  // read past the end or a broken length
};

// PARAM_INT: data points to an int. PARAM_BLOCK: `bytes` bytes at data.
// PARAM_TEXT: data is a text or null. Returns 0, or -1 when it cannot be packed.
int PackParam(ParamPacker* packer, int kind, const void* data, int bytes = 0);
// Returns the value's place inside the packed bytes (PARAM_INT: the int's
// 4 bytes; PARAM_TEXT: null for no text) and its size through `bytes`.
// Null with cursor->failed set when the packed data runs out.
const void* UnpackParam(ParamCursor* cursor, int kind, int* bytes = nullptr);

// Shorthands for the common cases.
inline int PackInt(ParamPacker* p, int value) {
  return PackParam(p, PARAM_INT, &value);
}
inline int PackText(ParamPacker* p, const char* text) {
  return PackParam(p, PARAM_TEXT, text);
}
int UnpackInt(ParamCursor* cursor);
const char* UnpackText(ParamCursor* cursor);

}  // namespace mirel
