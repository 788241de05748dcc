// The texts the public doors take exactly (paths and the archive key): the
// game's text in the engine's narrow text (code page 932), or a refusal with
// its log line when the text is malformed UTF-8 or holds a character the code
// page cannot. In code page 932 the game's text is the engine's, unchanged.
#pragma once

#include <string>

namespace mirel {

// The path to hand to the engine: `path` itself in code page 932, else its
// converted form kept in *storage; null (after a log line naming the path)
// when it cannot be converted exactly, and for a null path (no log line).
const char* GamePathToEngine(const char* path, std::string* storage);

// The archive key in engine text, the same way; a refusal's log line does not
// show the key. A null key gives "".
bool GameKeyToEngine(const char* key, std::string* out);

}  // namespace mirel
