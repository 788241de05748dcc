// System libraries the engine loads by name at start-up instead of linking, and
// the functions it looks up in them. A library or function that is missing
// leaves its pointer null; features that need it then do nothing.
#pragma once

#include <windows.h>
#include <mmsystem.h>
#include <objbase.h>

namespace mirel {

struct SystemLibraryTable {
  HMODULE ws2_32, imm32, winmm, ole32, comctl32, dwmapi, user32;

  // winmm.dll
  MMRESULT(WINAPI* timeSetEvent)(UINT, UINT, LPTIMECALLBACK, DWORD_PTR, UINT);
  MMRESULT(WINAPI* timeKillEvent)(UINT);
  MMRESULT(WINAPI* timeBeginPeriod)(UINT);
  MMRESULT(WINAPI* timeEndPeriod)(UINT);
  DWORD(WINAPI* timeGetTime)(void);
  MMRESULT(WINAPI* timeGetDevCaps)(LPTIMECAPS, UINT);
  MMRESULT(WINAPI* joyGetPosEx)(UINT, LPJOYINFOEX);
  MMRESULT(WINAPI* joyGetDevCapsA)(UINT_PTR, LPJOYCAPSA, UINT);
  MCIERROR(WINAPI* mciSendCommandA)(MCIDEVICEID, UINT, DWORD_PTR, DWORD_PTR);

  // ole32.dll
  HRESULT(WINAPI* CoCreateInstance)(REFCLSID, LPUNKNOWN, DWORD, REFIID, LPVOID*);
  LPVOID(WINAPI* CoTaskMemAlloc)(SIZE_T);
  void(WINAPI* CoTaskMemFree)(LPVOID);
  HRESULT(WINAPI* CoInitializeEx)(LPVOID, DWORD);
  void(WINAPI* CoFreeUnusedLibraries)(void);
  void(WINAPI* CoUninitialize)(void);

  // Imm32.dll (the input method; the engine only needs to switch it off)
  FARPROC ImmGetContext, ImmReleaseContext, ImmGetOpenStatus, ImmGetConversionStatus, ImmNotifyIME, ImmSetOpenStatus,
      ImmGetCandidateListA, ImmGetCompositionStringA, ImmSetCompositionStringA;

  // ws2_32.dll (networking is not part of this engine build; kept for the table's completeness)
  FARPROC WSAGetLastError, WSAStartup, WSACleanup, WSAAsyncSelect, getaddrinfo, gethostbyaddr, gethostbyname,
      gethostname, ntohs, htons, connect, socket, send, sendto, recvfrom, accept, closesocket, shutdown, listen, bind,
      inet_addr, recv;

  // comctl32.dll, dwmapi.dll, User32.dll
  void(WINAPI* InitCommonControls)(void);
  HRESULT(WINAPI* DwmEnableComposition)(UINT);
  BOOL(WINAPI* WINNLSEnableIME)(HWND, BOOL);
};

SystemLibraryTable& SystemLibraries();

// Loads every library of the table that is not loaded yet and looks up its
// functions. Safe to call again.
void LoadSystemLibraries(void);

// Frees the libraries in the shut-down order, clearing each library's
// function pointers before the library goes; readers on other threads load a
// pointer once (SystemFunction) and find it null rather than freed code.
void FreeSystemLibraries(void);
// The same with another function in place of FreeLibrary.
void FreeSystemLibrariesWith(BOOL(WINAPI* freeLibrary)(HMODULE));

// A function pointer of the table, read once (it may be cleared meanwhile).
template <typename Function>
Function SystemFunction(Function const& slot) {
  return __atomic_load_n(&slot, __ATOMIC_ACQUIRE);
}

}  // namespace mirel
