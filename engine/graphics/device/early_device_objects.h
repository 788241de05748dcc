// The DirectDraw object and the Direct3D object, made early on a thread of
// their own: under Wine each costs hundreds of milliseconds (the 3D driver
// comes up for each), while start-up has the system libraries, the window,
// the input and the sound to set up first. The device set-up takes them when
// it gets there and writes its log lines then, so the log reads as if they
// were made in their place. Only the first device of a start-up uses them; a
// rebuilt device makes its own.
#pragma once

#include <d3d9.h>
#include <ddraw.h>

namespace mirel {

// The vertical-blank object's steps: made, initialised, bound to no window.
struct DirectDrawSteps {
  HRESULT created;       // CoCreateInstance
  HRESULT initialised;   // Initialize (E_FAIL when not reached)
  IDirectDraw7* object;  // null unless both succeeded
};

using CoCreateInstanceFunction = HRESULT(WINAPI*)(REFCLSID, LPUNKNOWN, DWORD, REFIID, LPVOID*);

// Makes the DirectDraw object as the device set-up uses it, on the calling
// thread (which must be in COM).
void MakeDirectDrawObject(DirectDrawSteps* steps, bool preserveFpu, CoCreateInstanceFunction create);
// Direct3DCreate9Ex from the loaded d3d9.dll; null when it is missing or fails.
IDirect3D9Ex* MakeDirect3D9ExObject(HMODULE library);

// Starts making both objects (the Direct3D object only when asked). Their
// thread stays in COM's multithreaded apartment until TakeEarlyDirect3D or
// the discard: the taker's thread must have joined that apartment before it
// takes the DirectDraw object, or discard the objects instead.
void StartEarlyDeviceObjects(bool preserveFpu, bool withDirect3D);

// Waits for the DirectDraw object; false when it was not begun or its
// thread could not join COM (the caller then makes it itself). The caller
// owns what it gets (a null object when a step failed).
bool TakeEarlyDirectDraw(DirectDrawSteps* steps);
// The early Direct3D object, null when none was made. The caller must hold
// its own reference to d3d9.dll: the early thread's is given up here.
IDirect3D9Ex* TakeEarlyDirect3D(void);

// Waits for the thread and releases whatever nobody took.
void DiscardEarlyDeviceObjects(void);

}  // namespace mirel
