/*
 * Builds an absolute path from left to right in the caller's buffer: the head of the input picks
 * the start, then components are appended or, for "..", cut off again. ResolvePathWithScheme does
 * the work, and the other entry points prepare its arguments or check its result. Walking goes by
 * whole characters, because the second byte of a two-byte character can equal a backslash.
 */
#include "engine/file/path_resolve.h"

#include <cstring>

#include "engine/core/code_page_scheme.h"
#include "engine/core/log.h"
#include "engine/file/os_files.h"
#include "engine/file/path_text.h"

namespace mirel {

namespace {

const char* const TEXT_PATH_TOO_LONG = "パスが長すぎるためファイルを開けません：%s";

// Appends to a fixed buffer that stays terminated. Overflow is sticky: after one piece fails to
// fit, later shorter ones are refused too, so no piece can go missing from the middle.
struct PathBuilder {
  char* out;
  size_t size;
  size_t length;
  bool overflow;

  void Append(const char* text, size_t count) {
    if (overflow || length + count + 1 > size) {
      overflow = true;
      return;
    }
    memcpy(out + length, text, count);
    length += count;
    out[length] = 0;
  }
};

// Length of `text` without one trailing separator that is a character of
// its own (not the trail byte of a two-byte character).
size_t WithoutTrailingSeparator(const char* text, int scheme) {
  // Keeps the start of the last character, which a backward look at one byte could not tell. "C:\"
  // gives 2, so the next "\" is not doubled.
  size_t last = 0, length = 0;
  bool any = false;
  while (text[length] != 0) {
    last = length;
    any = true;
    length += PathCharLength(text + length, scheme);
  }
  return any && length - last == 1 && IsPathSeparator(text[last]) ? last : length;
}

// For "..": the length to cut the built path back to. Finds the last
// separator or ':' before the end by walking forward character by character.
size_t StepBack(const char* text, size_t length, int scheme) {
  // "C:\a\b" is cut at 4 to "C:\a", then at 2 to "C:". Another ".." leaves "C:" because the cut
  // falls after the colon.
  size_t cut = 0;
  size_t i = 0;
  while (i < length) {
    if (IsPathSeparator(text[i]))
      cut = i;
    else if (text[i] == ':')
      cut = i + 1;
    i += PathCharLength(text + i, scheme);
  }
  return cut;
}

}  // namespace

int ResolvePathWithScheme(const char* path, char* out, int outSize, const char* currentDirectory, int scheme) {
  if (out == nullptr || outSize <= 0) return -1;
  char osDirectory[FILE_PATH_MAX];
  if (currentDirectory == nullptr) {
    if (!OsGetCurrentDirectory(osDirectory, sizeof(osDirectory))) return -1;
    currentDirectory = osDirectory;
  }
  PathBuilder built = {out, static_cast<size_t>(outSize), 0, false};
  // Written before `path` is read, so `out` must not overlap `path` or the current directory.
  out[0] = 0;
  if (path == nullptr) {
    built.Append(currentDirectory, strlen(currentDirectory));
    return built.overflow ? -1 : 0;
  }

  const char* p = path;
  if (IsPathSeparator(p[0]) && IsPathSeparator(p[1])) {
    // One backslash is enough, since the first component brings its own: "\\srv\a" becomes "\",
    // "\srv", "\a".
    built.Append("\\", 1);
    p += 2;
  } else if (IsPathSeparator(p[0])) {
    // The first two bytes of the current directory are taken as its drive, such as "C:".
    built.Append(currentDirectory, strnlen(currentDirectory, 2));
    p += 1;
  } else if (p[0] != 0 && p[1] == ':') {
    built.Append(p, 2);
    // "d:x" and "d:\x" both give "d:\x"; the current folder of that drive plays no part.
    p += IsPathSeparator(p[2]) ? 3 : 2;
  } else {
    built.Append(currentDirectory, WithoutTrailingSeparator(currentDirectory, scheme));
  }

  while (*p != 0 && !built.overflow) {
    const char* end = p;
    while (*end != 0 && !IsPathSeparator(*end)) end += PathCharLength(end, scheme);
    size_t length = static_cast<size_t>(end - p);
    if (*end == 0) {
      built.Append("\\", 1);
      built.Append(p, length);
      break;
    }
    if (length == 2 && p[0] == '.' && p[1] == '.') {
      // Length and terminator go back together, since Append continues at `length`.
      built.length = StepBack(out, built.length, scheme);
      out[built.length] = 0;
    } else if (length > 0 && !(length == 1 && p[0] == '.')) {
      built.Append("\\", 1);
      built.Append(p, length);
    }
    p = end + 1;
  }
  if (built.overflow) {
    out[0] = 0;
    return -1;
  }
  return 0;
}

int ResolveFullPath(const char* path, char* out, const char* currentDirectory, int outSize) {
  return ResolvePathWithScheme(path, out, outSize, currentDirectory, ActiveCodePageScheme());
}

int ResolveFullPathUpper(const char* path, char* out, int outSize) {
  char directory[FILE_PATH_MAX];
  char upperPath[FILE_PATH_MAX];
  if (path == nullptr || strlen(path) >= sizeof(upperPath)) return -1;
  if (!OsGetCurrentDirectory(directory, sizeof(directory))) return -1;
  strcpy(upperPath, path);
  // The directory is upper-cased here and passed in explicitly; left null, it would be read again
  // in its original case.
  UpperCasePath(directory, ActiveCodePageScheme());
  UpperCasePath(upperPath, ActiveCodePageScheme());
  return ResolvePathWithScheme(upperPath, out, outSize, directory, ActiveCodePageScheme());
}

int ResolveOpenablePath(const char* path, char* out) {
  if (path == nullptr || out == nullptr) return -1;
  // 259 bytes pass and 260 are refused. `out` must hold FILE_PATH_MAX bytes, the default size used
  // here.
  if (ResolveFullPath(path, out) != 0 || strlen(out) > static_cast<size_t>(FILE_SYSTEM_PATH_LIMIT)) {
    out[0] = 0;
    LogWriteFormat(TEXT_PATH_TOO_LONG, path);
    return -1;
  }
  return 0;
}

}  // namespace mirel
