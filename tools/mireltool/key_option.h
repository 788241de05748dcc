// The --key option of the commands that read files through the engine's file
// layer (image, sound): the archive key the layer reads archives with.
#pragma once

#include "tools/mireltool/tool_arguments.h"

// Sets the file layer's archive key from --key (none when it is not given).
// False with a message when the key has characters outside code page 932.
bool UseKeyOption(const ParsedArguments& parsed, const char* command);
