// The device objects made ahead of the device set-up (see early_device_objects.h).
#include "engine/graphics/device/early_device_objects.h"

namespace mirel {

namespace {

// COM as the early thread uses it: it starts before the engine loads ole32.dll.
struct ComFunctions {
  HMODULE ole32;
  decltype(&CoInitializeEx) initialize;
  decltype(&CoUninitialize) uninitialize;
  CoCreateInstanceFunction create;
};

struct EarlyObjects {
  HANDLE thread;
  HANDLE directDrawMade;  // set when the DirectDraw object is made or given up
  HANDLE taken;           // set when the thread may leave COM and end
  bool preserveFpu;
  bool withDirect3D;
  bool directDrawTried;  // the thread could join COM and try
  DirectDrawSteps directDraw;
  HMODULE library;  // the thread's reference to d3d9.dll
  IDirect3D9Ex* direct3d;
};

EarlyObjects gEarly;

bool LoadCom(ComFunctions* com) {
  com->ole32 = LoadLibraryA("ole32.dll");
  if (com->ole32 == nullptr) return false;
  com->initialize = reinterpret_cast<decltype(&CoInitializeEx)>(GetProcAddress(com->ole32, "CoInitializeEx"));
  com->uninitialize = reinterpret_cast<decltype(&CoUninitialize)>(GetProcAddress(com->ole32, "CoUninitialize"));
  com->create = reinterpret_cast<CoCreateInstanceFunction>(GetProcAddress(com->ole32, "CoCreateInstance"));
  return com->initialize && com->uninitialize && com->create;
}

// One after the other, as the device set-up takes them: under Wine the two
// cannot be made at once (each holds the 3D driver's lock), and the first
// one made pays for loading the driver.
DWORD WINAPI MakeEarlyObjects(void*) {
  ComFunctions com = {};
  const bool inCom = LoadCom(&com) && SUCCEEDED(com.initialize(nullptr, COINIT_MULTITHREADED));
  if (inCom) {
    gEarly.directDrawTried = true;
    MakeDirectDrawObject(&gEarly.directDraw, gEarly.preserveFpu, com.create);
  }
  SetEvent(gEarly.directDrawMade);
  if (gEarly.withDirect3D) {
    gEarly.library = LoadLibraryA("d3d9.dll");
    if (gEarly.library) gEarly.direct3d = MakeDirect3D9ExObject(gEarly.library);
  }
  if (inCom) {
    // Leaving the apartment before the taker's thread has joined it could
    // end the apartment under the DirectDraw object.
    WaitForSingleObject(gEarly.taken, INFINITE);
    com.uninitialize();
  }
  if (com.ole32) FreeLibrary(com.ole32);
  return 0;
}

void CloseEvent(HANDLE& event) {
  if (event) CloseHandle(event);
  event = nullptr;
}

// Lets the thread leave COM and waits for its end (the Direct3D object is made by then).
void EndThread() {
  if (gEarly.thread) {
    SetEvent(gEarly.taken);
    WaitForSingleObject(gEarly.thread, INFINITE);
    CloseHandle(gEarly.thread);
    gEarly.thread = nullptr;
  }
  CloseEvent(gEarly.directDrawMade);
  CloseEvent(gEarly.taken);
}

void DropLibrary() {
  if (gEarly.library) FreeLibrary(gEarly.library);
  gEarly.library = nullptr;
}

}  // namespace

void MakeDirectDrawObject(DirectDrawSteps* steps, bool preserveFpu, CoCreateInstanceFunction create) {
  *steps = {E_FAIL, E_FAIL, nullptr};
  void* object = nullptr;
  if (create) steps->created = create(CLSID_DirectDraw7, nullptr, CLSCTX_ALL, IID_IDirectDraw7, &object);
  if (FAILED(steps->created) || object == nullptr) {
    if (SUCCEEDED(steps->created)) steps->created = E_FAIL;
    return;
  }
  auto* directDraw = static_cast<IDirectDraw7*>(object);
  steps->initialised = directDraw->Initialize(nullptr);
  if (FAILED(steps->initialised)) {
    directDraw->Release();
    return;
  }
  // No window: the object only waits for the blank. Bound to the main window,
  // Wine gives the window a drawing surface of the object's own, and every
  // presentation of the device then switches the window's pixel format there
  // and back, which costs dozens of server calls a frame.
  directDraw->SetCooperativeLevel(nullptr, DDSCL_NORMAL | (preserveFpu ? DDSCL_FPUPRESERVE : 0));
  steps->object = directDraw;
}

IDirect3D9Ex* MakeDirect3D9ExObject(HMODULE library) {
  using CreateExFn = HRESULT(WINAPI*)(UINT, IDirect3D9Ex**);
  auto createEx = reinterpret_cast<CreateExFn>(GetProcAddress(library, "Direct3DCreate9Ex"));
  IDirect3D9Ex* object = nullptr;
  if (createEx == nullptr || FAILED(createEx(D3D_SDK_VERSION, &object))) return nullptr;
  return object;
}

void StartEarlyDeviceObjects(bool preserveFpu, bool withDirect3D) {
  DiscardEarlyDeviceObjects();
  gEarly.preserveFpu = preserveFpu;
  gEarly.withDirect3D = withDirect3D;
  gEarly.directDrawMade = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  gEarly.taken = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (gEarly.directDrawMade && gEarly.taken)
    gEarly.thread = CreateThread(nullptr, 0, MakeEarlyObjects, nullptr, 0, nullptr);
  if (gEarly.thread == nullptr) EndThread();
}

bool TakeEarlyDirectDraw(DirectDrawSteps* steps) {
  if (gEarly.thread == nullptr) return false;
  WaitForSingleObject(gEarly.directDrawMade, INFINITE);
  if (!gEarly.directDrawTried) return false;
  *steps = gEarly.directDraw;
  gEarly.directDraw = {};
  gEarly.directDrawTried = false;
  return true;
}

IDirect3D9Ex* TakeEarlyDirect3D(void) {
  EndThread();
  IDirect3D9Ex* object = gEarly.direct3d;
  gEarly.direct3d = nullptr;
  DropLibrary();
  return object;
}

void DiscardEarlyDeviceObjects(void) {
  // The DirectDraw object is released while its thread still holds the
  // apartment it was made in.
  if (gEarly.thread) WaitForSingleObject(gEarly.directDrawMade, INFINITE);
  if (gEarly.directDraw.object) gEarly.directDraw.object->Release();
  gEarly.directDraw = {};
  gEarly.directDrawTried = false;
  EndThread();
  // Before the library goes: it may hold the last reference to d3d9.dll.
  if (gEarly.direct3d) gEarly.direct3d->Release();
  gEarly.direct3d = nullptr;
  DropLibrary();
}

}  // namespace mirel
