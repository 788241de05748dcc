// Runs mireltool.exe from the build folder (MIREL_BUILD_DIR) and collects its
// exit code and what it printed; several at once where the test allows.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "tests/file/file_test_support.h"

namespace archivetest {

struct ToolResult {
  int exitCode = -1;
  std::string output;  // standard output and standard error, UTF-8
};

inline std::string ToolPath() {
  return filetest::HostPath("MIREL_BUILD_DIR", "mireltool.exe");
}

// Runs one mireltool per entry of `argumentLists` (UTF-8, quoted as needed)
// side by side and waits for all of them.
inline std::vector<ToolResult> RunTools(const std::vector<std::string>& argumentLists) {
  std::vector<ToolResult> results(argumentLists.size());
  std::vector<HANDLE> processes(argumentLists.size(), nullptr);
  std::vector<std::string> outputs(argumentLists.size());
  for (size_t i = 0; i < argumentLists.size(); ++i) {
    outputs[i] = filetest::CurrentDirectory() + "\\tool-output-" + std::to_string(i) + ".txt";
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE output = CreateFileW(filetest::Wide(outputs[i]).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (output == INVALID_HANDLE_VALUE) continue;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output;
    startup.hStdError = output;
    std::string commandLine = "\"" + ToolPath() + "\" " + argumentLists[i];
    int size = MultiByteToWideChar(CP_UTF8, 0, commandLine.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, commandLine.c_str(), -1, wide.data(), size);
    PROCESS_INFORMATION process = {};
    if (CreateProcessW(nullptr, wide.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
      CloseHandle(process.hThread);
      processes[i] = process.hProcess;
    }
    CloseHandle(output);
  }
  for (size_t i = 0; i < argumentLists.size(); ++i) {
    if (processes[i] == nullptr) continue;
    WaitForSingleObject(processes[i], 300000);
    DWORD code = 0;
    GetExitCodeProcess(processes[i], &code);
    results[i].exitCode = static_cast<int>(code);
    CloseHandle(processes[i]);
    std::vector<uint8_t> bytes = filetest::ReadBytes(outputs[i]);
    results[i].output.assign(bytes.begin(), bytes.end());
  }
  return results;
}

inline ToolResult RunTool(const std::string& arguments) {
  return RunTools({arguments})[0];
}

// A code page 932 path as UTF-8 for a command line, in quotes.
inline std::string Quoted(const std::string& path) {
  std::wstring wide = filetest::Wide(path);
  int size = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, utf8.data(), size, nullptr, nullptr);
  utf8.resize(strlen(utf8.c_str()));
  return "\"" + utf8 + "\"";
}

}  // namespace archivetest
