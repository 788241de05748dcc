#include "engine/core/log.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "engine/core/engine_config.h"
#include "engine/core/clock.h"
#include "engine/core/wide_text.h"
#include "engine/core/last_error.h"
#include "engine/core/format_text.h"

namespace mirel {

namespace {

LogState gLog = {.logStartTime = 0, .logIndent = 0, .logMidLine = false};

void* TakeFromHeap(size_t bytes) {
  return HeapAlloc(GetProcessHeap(), 0, bytes);
}

void GiveToHeap(void* block) {
  HeapFree(GetProcessHeap(), 0, block);
}

LogBufferFunctions gBuffers = {.take = TakeFromHeap, .give = GiveToHeap};

// Texts shorter than this are converted in a buffer on the stack; longer ones
// get a tracked block of twice their length.
constexpr size_t SMALL_TEXT_LIMIT = 256;
constexpr int LOG_PATH_SIZE = 260 + 1 + 256;

// Log texts are code page 932 by definition, so the cuts below respect its
// double-byte characters whatever scheme the rest of the engine uses.
bool IsShiftJisLeadByte(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// Length of the longest prefix of text[0..length) that does not end inside a
// double-byte character.
size_t WholeCharacterPrefix(const char* text, size_t length) {
  size_t i = 0;
  while (i < length) {
    size_t step = IsShiftJisLeadByte(static_cast<unsigned char>(text[i])) ? 2 : 1;
    if (i + step > length) break;
    i += step;
  }
  return i;
}

// True when the last character of a (932) path is a backslash, as opposed to
// the trail byte of a character such as "ソ".
bool EndsWithBackslash(const char* path) {
  size_t length = strlen(path);
  size_t i = 0;
  bool lastIsBackslash = false;
  while (i < length) {
    bool lead = IsShiftJisLeadByte(static_cast<unsigned char>(path[i])) && i + 1 < length;
    lastIsBackslash = !lead && path[i] == '\\';
    i += lead ? 2 : 1;
  }
  return lastIsBackslash;
}

// The log path is engine text, so it is opened through the wide-character
// calls: a folder with Japanese characters works under any system code page.
HANDLE OpenLogFile(const char* path, DWORD access, DWORD share, DWORD disposition) {
  wchar_t wide[LOG_PATH_SIZE];
  if (!EngineTextToWide(path, wide, LOG_PATH_SIZE)) return INVALID_HANDLE_VALUE;
  return CreateFileW(wide, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Builds "<logDirectory>[\]<logFileName>"; false when it does not fit.
bool BuildLogPath(char* path, size_t pathSize) {
  const char* separator = EndsWithBackslash(Config().log.directory) ? "" : "\\";
  const size_t needed = strlen(Config().log.directory) + strlen(separator) + strlen(Config().log.fileName);
  if (needed == 0 || needed >= pathSize) return false;
  FormatText(path, pathSize, "%s%s%s", Config().log.directory, separator, Config().log.fileName);
  return true;
}

// Line feeds become CR LF until the first line feed that already has its
// carriage return; from there the text is copied unchanged. `out` must hold
// twice the text's length plus the terminator. Returns the converted length.
size_t ConvertLineFeeds(const char* text, char* out) {
  const char* source = text;
  char* target = out;
  for (;;) {
    const char* lineFeed = strchr(source, '\n');
    if (lineFeed == nullptr || (lineFeed != text && lineFeed[-1] == '\r')) {
      size_t rest = strlen(source);
      memcpy(target, source, rest);
      target += rest;
      break;
    }
    size_t part = static_cast<size_t>(lineFeed - source);
    memcpy(target, source, part);
    target += part;
    *target++ = '\r';
    *target++ = '\n';
    source = lineFeed + 1;
  }
  *target = '\0';
  return static_cast<size_t>(target - out);
}

void WriteBoth(HANDLE file, const char* text, size_t length) {
  DWORD written = 0;
  WriteFile(file, text, static_cast<DWORD>(length), &written, nullptr);
  OutputDebugStringA(text);
}

void WriteLineStart(HANDLE file) {
  char stamp[16];
  int length = FormatText(stamp, sizeof(stamp), "%d:", NowMilliseconds() - gLog.logStartTime);
  WriteBoth(file, stamp, static_cast<size_t>(length));

  if (gLog.logIndent <= 0) return;
  char tabs[65];
  memset(tabs, '\t', 64);
  for (int left = gLog.logIndent; left > 0;) {
    int chunk = left < 64 ? left : 64;
    tabs[chunk] = '\0';
    WriteBoth(file, tabs, static_cast<size_t>(chunk));
    tabs[chunk] = '\t';
    left -= chunk;
  }
}

void AppendToFile(const char* converted, size_t length) {
  if (Config().log.directory[0] == '\0') return;
  char path[LOG_PATH_SIZE];
  if (!BuildLogPath(path, sizeof(path))) return;

  // Loading threads write to the log beside the main thread: one writer at a
  // time, or two threads would find the same end of the file and one line
  // would overwrite the other. The lock needs no set-up, so the log can still
  // be written before start-up and after shut-down.
  static SRWLOCK writeLock = SRWLOCK_INIT;
  AcquireSRWLockExclusive(&writeLock);
  HANDLE file = OpenLogFile(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS);
  if (file == INVALID_HANDLE_VALUE) {
    ReleaseSRWLockExclusive(&writeLock);
    return;
  }
  SetFilePointer(file, 0, nullptr, FILE_END);

  if (!gLog.logMidLine) WriteLineStart(file);
  WriteBoth(file, converted, length);
  gLog.logMidLine = converted[length - 1] != '\n';

  CloseHandle(file);
  ReleaseSRWLockExclusive(&writeLock);
}

}  // namespace

LogState& LogRecord() {
  return gLog;
}

void LogUseBufferFunctions(const LogBufferFunctions& functions) {
  gBuffers = functions;
}

void LogSetDirectory(const char* directory) {
  if (directory == nullptr) directory = "";
  size_t length = WholeCharacterPrefix(directory, strnlen(directory, sizeof(Config().log.directory) - 1));
  memcpy(Config().log.directory, directory, length);
  Config().log.directory[length] = '\0';
}

int LogOpen(void) {
  char path[LOG_PATH_SIZE];
  if (BuildLogPath(path, sizeof(path))) {
    wchar_t wide[LOG_PATH_SIZE];
    if (EngineTextToWide(path, wide, LOG_PATH_SIZE)) DeleteFileW(wide);
    HANDLE file = OpenLogFile(path, GENERIC_WRITE, 0, CREATE_NEW);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }
  gLog.logIndent = 0;
  gLog.logMidLine = false;
  int now = NowMilliseconds();
  gLog.logStartTime = now < 0 ? 0 : now;
  return 0;
}

int LogWrite(const char* text) {
  LastErrorNoteLogText(text);            // also before the log is open: a refused setting is still a failure
  if (NowMilliseconds() < 0) return -1;  // winmm.dll not loaded yet
  if (text == nullptr || text[0] == '\0') return -1;

  size_t length = strlen(text);
  char smallBuffer[SMALL_TEXT_LIMIT * 2];
  char* buffer = smallBuffer;
  if (length >= SMALL_TEXT_LIMIT) {
    buffer = static_cast<char*>(gBuffers.take(length * 2 + 1));
    if (buffer == nullptr) return -1;
  }

  size_t converted = ConvertLineFeeds(text, buffer);
  AppendToFile(buffer, converted);

  if (buffer != smallBuffer) gBuffers.give(buffer);
  return -1;
}

int LogWriteFormatV(const char* format, va_list args) {
  char buffer[LOG_FORMAT_BUFFER_SIZE];
  constexpr size_t maxText = LOG_FORMAT_BUFFER_SIZE - 2;  // room for "\n" and the terminator

  int length = vsnprintf(buffer, maxText + 1, format, args);
  size_t used = length < 0 ? 0 : static_cast<size_t>(length);
  if (used > maxText) used = WholeCharacterPrefix(buffer, maxText);
  buffer[used] = '\n';
  buffer[used + 1] = '\0';
  return LogWrite(buffer);
}

int LogWriteFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogWriteFormatV(format, args);
  va_end(args);
  return -1;
}

int LogWriteFormatWide(const wchar_t* format, ...) {
  wchar_t wide[LOG_FORMAT_BUFFER_SIZE];
  constexpr int maxWide = LOG_FORMAT_BUFFER_SIZE - 2;  // room for L"\n" and the terminator

  va_list args;
  va_start(args, format);
  wide[0] = L'\0';
  vswprintf(wide, maxWide + 1, format, args);
  va_end(args);
  wide[maxWide] = L'\0';
  int wideLength = static_cast<int>(wcslen(wide));

  char narrow[LOG_FORMAT_BUFFER_SIZE];
  constexpr int maxNarrow = LOG_FORMAT_BUFFER_SIZE - 2;
  int narrowLength = 0;
  if (wideLength > 0) {
    narrowLength = WideCharToMultiByte(932, 0, wide, wideLength, narrow, maxNarrow, nullptr, nullptr);
  }
  if (narrowLength <= 0 && wideLength > 0) {
    // Too long in 932: keep the whole characters that fit.
    int fitting = 0;
    int bytes = 0;
    while (fitting < wideLength) {
      int unit = IS_HIGH_SURROGATE(wide[fitting]) && fitting + 1 < wideLength ? 2 : 1;
      char probe[8];
      int size = WideCharToMultiByte(932, 0, wide + fitting, unit, probe, sizeof(probe), nullptr, nullptr);
      if (size <= 0 || bytes + size > maxNarrow) break;
      bytes += size;
      fitting += unit;
    }
    narrowLength = fitting > 0 ? WideCharToMultiByte(932, 0, wide, fitting, narrow, maxNarrow, nullptr, nullptr) : 0;
    if (narrowLength < 0) narrowLength = 0;
  }
  narrow[narrowLength] = '\n';
  narrow[narrowLength + 1] = '\0';
  return LogWrite(narrow);
}

int LogIndent(void) {
  gLog.logIndent += 1;
  return 0;
}

int LogUnindent(void) {
  if (gLog.logIndent > 0) gLog.logIndent -= 1;
  return 0;
}

}  // namespace mirel
