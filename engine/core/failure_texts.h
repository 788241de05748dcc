// The failure texts of the log that tell a game why a public operation failed:
// each row is a text as the engine logs it (code page 932, printf-style,
// without its line feed) and the same in English with the same conversions.
// A completed log line that matches a row becomes its thread's last error
// (GetLastErrorText). Adding a failure text: one row in failure_texts.cpp.
#pragma once

namespace mirel {

struct FailureText {
  const char* logged;   // as the log writes it, e.g. "画像ファイル %s がありません"
  const char* english;  // e.g. "picture file %s not found"
};

// The rows, and their number in *count.
const FailureText* FailureTexts(int* count);

// The last error of a handle that is not (or no longer) a handle of its kind;
// no log line is written for it.
extern const FailureText FAILURE_INVALID_HANDLE;

}  // namespace mirel
