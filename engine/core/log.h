// The engine's log: Log.txt in the log folder, echoed to the debugger output.
//
// Every text is appended with open-append-close, so the file on disk is
// complete after each call. A line starts with "<ms since LogOpen>:" and
// logIndent tabs; a text without a final line feed leaves the line open and
// the next text continues it. Texts are in code page 932. The writers return
// -1 so that an error path can `return LogWrite(...)`. One writer at a time
// (loading threads log too); the lock needs no set-up.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cwchar>

namespace mirel {

// Room for a formatted text including its added line feed and terminator.
constexpr int LOG_FORMAT_BUFFER_SIZE = 1024;

// The log's folder and file name are settings: Config().log (engine_config.h).
struct LogState {
  int logStartTime;  // NowMilliseconds() when the log was opened
  int logIndent;     // tabs at the start of each new line, never < 0
  bool logMidLine;   // the last text did not end with a line feed
};

LogState& LogRecord();

// Where the work buffer of a long text comes from. The log sits below the
// allocator, so start-up hands it the tracked allocator; until then (and in
// programs that never start the engine) it takes the process heap.
struct LogBufferFunctions {
  void* (*take)(size_t bytes);  // null when the memory cannot be had
  void (*give)(void* block);
};
void LogUseBufferFunctions(const LogBufferFunctions& functions);

// Empties (re-creates) the log file and resets indentation and the clock
// origin. Returns 0.
int LogOpen(void);

// Appends `text`; writes nothing until winmm's clock is loaded and the log
// folder is set. Always -1.
int LogWrite(const char* text);

// printf-style, a line feed is appended; texts longer than the buffer are cut
// at a character boundary. Always -1.
int LogWriteFormat(const char* format, ...);
int LogWriteFormatV(const char* format, va_list args);

// Wide printf-style (use %ls for wide strings), converted to code page 932,
// a line feed appended, then written. Always -1.
int LogWriteFormatWide(const wchar_t* format, ...);

int LogIndent(void);
int LogUnindent(void);

// Sets the log folder, Config().log.directory (cut to fit at a character
// boundary). Used by start-up and by tests.
void LogSetDirectory(const char* directory);

}  // namespace mirel
