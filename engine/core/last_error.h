// Each thread's last error: why the last public operation that failed on this
// thread failed, in the log's words (code page 932) and in English.
//
// The log writers hand every text they write to LastErrorNoteLogText; it
// gathers the thread's line and, when the line is complete, looks it up in the
// failure texts (failure_texts.h). A line found there becomes the last error;
// other lines change nothing, and a success never clears it. Bad handles are
// recorded by the handle lookup without a log line. Before any failure both
// texts are "". No floor above core is needed; the storage is thread-local.
#pragma once

#include "engine/core/failure_texts.h"

namespace mirel {

// Room for each text, terminator included; longer lines are cut.
constexpr int LAST_ERROR_TEXT_SIZE = 512;

// Called by the log writers with each text written, before it is converted.
void LastErrorNoteLogText(const char* text);

// Makes `failure` this thread's last error (its texts have no conversions).
void LastErrorSet(const FailureText& failure);

// The thread's last error: english 0 in the log's words, otherwise in English.
const char* LastErrorText(int english);
// The same in the game's text encoding (GetLastErrorText), in a buffer of the
// thread's own for each language.
const char* LastErrorTextForGame(int english);

}  // namespace mirel
