/*
 * Fills one shared table with the handles and function pointers of a fixed set of Windows DLLs,
 * and empties it again at shutdown. Static tables pair each export name with the byte offset of
 * its field, so a single loop serves every library whatever the pointer types. Loading walks
 * kLibraries, while freeing follows kFreeOrder and finds entries by file name, so a new library
 * has to be added to both. Pointers are null before loading, after freeing, and when a DLL or
 * export is absent.
 */
#include "engine/core/system_libraries.h"

#include <cstddef>

namespace mirel {

namespace {

SystemLibraryTable gSystemLibraries;

}  // namespace

SystemLibraryTable& SystemLibraries() {
  return gSystemLibraries;
}

namespace {

struct FunctionEntry {
  const char* name;
  size_t offset;  // of the pointer inside SystemLibraryTable
};

// The field name doubles as the export name, so a table member must be spelled exactly as the DLL
// exports it, A suffix included; otherwise the lookup finds nothing and the pointer is null.
#define FN(field) \
  { #field, offsetof(SystemLibraryTable, field) }

const FunctionEntry kWs2Functions[] = {
    FN(WSAGetLastError), FN(WSAStartup),    FN(WSACleanup),  FN(WSAAsyncSelect), FN(getaddrinfo),
    FN(gethostbyaddr),   FN(gethostbyname), FN(gethostname), FN(ntohs),          FN(htons),
    FN(connect),         FN(socket),        FN(send),        FN(sendto),         FN(recvfrom),
    FN(accept),          FN(closesocket),   FN(shutdown),    FN(listen),         FN(bind),
    FN(inet_addr),       FN(recv)};
const FunctionEntry kImmFunctions[] = {FN(ImmGetContext),
                                       FN(ImmReleaseContext),
                                       FN(ImmGetOpenStatus),
                                       FN(ImmGetConversionStatus),
                                       FN(ImmNotifyIME),
                                       FN(ImmSetOpenStatus),
                                       FN(ImmGetCandidateListA),
                                       FN(ImmGetCompositionStringA),
                                       FN(ImmSetCompositionStringA)};
const FunctionEntry kWinmmFunctions[] = {FN(timeSetEvent),  FN(timeKillEvent),  FN(timeBeginPeriod),
                                         FN(timeEndPeriod), FN(timeGetTime),    FN(timeGetDevCaps),
                                         FN(joyGetPosEx),   FN(joyGetDevCapsA), FN(mciSendCommandA)};
const FunctionEntry kOle32Functions[] = {FN(CoCreateInstance), FN(CoTaskMemAlloc),        FN(CoTaskMemFree),
                                         FN(CoInitializeEx),   FN(CoFreeUnusedLibraries), FN(CoUninitialize)};
const FunctionEntry kComctlFunctions[] = {FN(InitCommonControls)};
const FunctionEntry kDwmFunctions[] = {FN(DwmEnableComposition)};
const FunctionEntry kUser32Functions[] = {FN(WINNLSEnableIME)};

#undef FN

struct LibraryEntry {
  const char* fileName;
  size_t moduleOffset;
  const FunctionEntry* functions;
  size_t functionCount;
};

// The count comes from sizeof, which is right only while table is a real array and not a pointer.
#define LIB(file, field, table) \
  { file, offsetof(SystemLibraryTable, field), table, sizeof(table) / sizeof(table[0]) }

// Load order; shut-down frees them in kFreeOrder.
const LibraryEntry kLibraries[] = {
    LIB("ws2_32.dll", ws2_32, kWs2Functions),        LIB("Imm32.dll", imm32, kImmFunctions),
    LIB("winmm.dll", winmm, kWinmmFunctions),        LIB("ole32.dll", ole32, kOle32Functions),
    LIB("comctl32.dll", comctl32, kComctlFunctions), LIB("dwmapi.dll", dwmapi, kDwmFunctions),
    LIB("User32.dll", user32, kUser32Functions)};
#undef LIB

const char* const kFreeOrder[] = {"dwmapi.dll", "User32.dll", "ws2_32.dll",  "Imm32.dll",
                                  "winmm.dll",  "ole32.dll",  "comctl32.dll"};

HMODULE& ModuleSlot(const LibraryEntry& lib) {
  return *reinterpret_cast<HMODULE*>(reinterpret_cast<char*>(&SystemLibraries()) + lib.moduleOffset);
}

// Treats a field of any function type as FARPROC, relying on function pointers sharing one size on
// Windows.
FARPROC& FunctionSlot(const FunctionEntry& fn) {
  return *reinterpret_cast<FARPROC*>(reinterpret_cast<char*>(&SystemLibraries()) + fn.offset);
}

}  // namespace

void LoadSystemLibraries(void) {
  for (const LibraryEntry& lib : kLibraries) {
    HMODULE& module = ModuleSlot(lib);
    // A filled slot means the library is loaded, so a repeated call takes no second reference that
    // would need its own FreeLibrary. A library that failed earlier is tried again.
    if (module != nullptr) continue;
    module = LoadLibraryA(lib.fileName);
    if (module == nullptr) continue;
    for (size_t i = 0; i < lib.functionCount; i++) {
      FunctionSlot(lib.functions[i]) = GetProcAddress(module, lib.functions[i].name);
    }
  }
}

void FreeSystemLibraries(void) {
  FreeSystemLibrariesWith(FreeLibrary);
}

void FreeSystemLibrariesWith(BOOL(WINAPI* freeLibrary)(HMODULE)) {
  for (const char* name : kFreeOrder) {
    for (const LibraryEntry& lib : kLibraries) {
      if (lstrcmpiA(lib.fileName, name) != 0) continue;
      // Other threads (a log line's time stamp) may still look a function
      // up: its pointer goes before the code it points into.
      for (size_t i = 0; i < lib.functionCount; i++) {
        __atomic_store_n(&FunctionSlot(lib.functions[i]), nullptr, __ATOMIC_RELEASE);
      }
      // The slot is emptied before the library goes, so a second shutdown frees nothing twice and
      // a later LoadSystemLibraries loads it afresh.
      HMODULE& module = ModuleSlot(lib);
      const HMODULE freed = module;
      module = nullptr;
      if (freed != nullptr) freeLibrary(freed);
    }
  }
}

}  // namespace mirel
