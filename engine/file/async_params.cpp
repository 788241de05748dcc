/*
 * Turns values into a flat run of bytes and reads them back in order. Nothing in the bytes names a
 * value's kind, so the reader must ask for the same kinds in the order they were packed. Failure
 * flags are never cleared here, so a caller can handle a whole series and test once at the end.
 */
#include "engine/core/byte_order.h"
#include "engine/file/async_params.h"

#include <cstring>

namespace mirel {

namespace {

// The size grows with or without a buffer. There is no capacity check, so the writing pass must
// pack the same values the counting pass saw.
void Put(ParamPacker* p, const void* data, size_t bytes) {
  if (p->buffer != nullptr && bytes > 0) std::memcpy(p->buffer + p->size, data, bytes);
  p->size += bytes;
}

void PutLength(ParamPacker* p, int length) {
  uint8_t bytes[2];
  WriteLE16(bytes, static_cast<uint16_t>(length));
  Put(p, bytes, 2);
}

// Compares against the bytes left before moving, so the cursor never passes its end; after one
// failure every later read fails too.
bool Take(ParamCursor* c, size_t bytes, const uint8_t** out) {
  if (c->failed || c->at == nullptr || static_cast<size_t>(c->end - c->at) < bytes) {
    c->failed = true;
    return false;
  }
  *out = c->at;
  c->at += bytes;
  return true;
}

}  // namespace

int PackParam(ParamPacker* p, int kind, const void* data, int bytes) {
  switch (kind) {
    case PARAM_INT:
      Put(p, data, 4);
      return 0;
    case PARAM_BLOCK:
      if (bytes < 0 || bytes > PARAM_MAX_BYTES || (bytes > 0 && data == nullptr)) break;
      PutLength(p, bytes + 2);
      Put(p, data, static_cast<size_t>(bytes));
      return 0;
    case PARAM_TEXT: {
      if (data == nullptr) {
        PutLength(p, 2);
        return 0;
      }
      const size_t length = std::strlen(static_cast<const char*>(data)) + 1;
      if (length > PARAM_MAX_BYTES) break;
      // The length counts its own two bytes: "hi" gives 3 + 2 = 5, while an empty text gives 3 and
      // stays distinct from null's 2.
      PutLength(p, static_cast<int>(length) + 2);
      Put(p, data, length);
      return 0;
    }
    default:
      break;
  }
  p->failed = true;
  return -1;
}

const void* UnpackParam(ParamCursor* c, int kind, int* bytes) {
  const uint8_t* at = nullptr;
  if (kind == PARAM_INT) {
    if (!Take(c, 4, &at)) return nullptr;
    if (bytes) *bytes = 4;
    return at;
  }
  if (kind != PARAM_BLOCK && kind != PARAM_TEXT) {
    c->failed = true;
    return nullptr;
  }
  if (!Take(c, 2, &at)) return nullptr;
  const int length = ReadLE16(at);
  if (length < 2) {
    c->failed = true;
    return nullptr;
  }
  const size_t size = static_cast<size_t>(length - 2);
  if (kind == PARAM_TEXT && size == 0) {
    if (bytes) *bytes = 0;
    return nullptr;
  }
  if (!Take(c, size, &at)) return nullptr;
  // A text must end with its terminator inside its own length.
  if (kind == PARAM_TEXT && at[size - 1] != 0) {
    c->failed = true;
    return nullptr;
  }
  if (bytes) *bytes = static_cast<int>(size);
  return at;
}

// Copied out because the packed int may be unaligned. A failed read also gives 0, so only the
// cursor's flag tells it from a stored 0.
int UnpackInt(ParamCursor* c) {
  const void* at = UnpackParam(c, PARAM_INT);
  if (at == nullptr) return 0;
  int value;
  std::memcpy(&value, at, 4);
  return value;
}

const char* UnpackText(ParamCursor* c) {
  return static_cast<const char*>(UnpackParam(c, PARAM_TEXT));
}

}  // namespace mirel
