// mireltool's commands. Each takes the words after its name and returns the
// process exit code: 0 done, 1 failed (with a message), 2 bad usage.
#pragma once

#include <string>
#include <vector>

using ToolArguments = std::vector<std::wstring>;

int RunPack(const ToolArguments& arguments);
int RunList(const ToolArguments& arguments);
int RunUnpack(const ToolArguments& arguments);
int RunImage(const ToolArguments& arguments);  // image_command.cpp
int RunSound(const ToolArguments& arguments);  // sound_command.cpp
