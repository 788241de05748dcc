// The DirectInput object, version 7 or else 8, through COM; the keyboard,
// mouse and pad paths create their devices from it.
#include "engine/core/log.h"
#include "engine/core/system_libraries.h"
#include "engine/core/window.h"
#include "engine/input/input_backend.h"

namespace mirel {

namespace {

constexpr DWORD DIRECTINPUT7_VERSION = 0x700;
constexpr DWORD DIRECTINPUT8_VERSION = 0x800;
constexpr DWORD GAME_CONTROLLER_CLASS = 4;  // DIDEVTYPE_JOYSTICK, DI8DEVCLASS_GAMECTRL

// Holds the one interface the other functions work through; both pointers null means DirectInput
// is not available.
struct DirectInputObject {
  IDirectInput7A* directInput7;
  IDirectInput8A* directInput8;
};

DirectInputObject gDirectInput = {};

// Initialize needs a module handle; before the main window supplies one, the executable's own is
// used.
HINSTANCE ProgramInstance() {
  return MainWindowInstance() != nullptr ? MainWindowInstance() : GetModuleHandleA(nullptr);
}

HRESULT CreateComObject(REFCLSID classId, REFIID interfaceId, void** object) {
  *object = nullptr;
  // The function is called through a pointer that may be null. E_NOTIMPL then makes callers take
  // their ordinary failure path.
  if (SystemLibraries().CoCreateInstance == nullptr) return E_NOTIMPL;
  return SystemLibraries().CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER, interfaceId, object);
}

// DirectInput 7 first; the interface is kept only once Initialize accepted it.
bool GetDirectInput7() {
  LogWrite("DirectInput7 の取得中... ");
  void* object = nullptr;
  HRESULT result = CreateComObject(CLSID_DirectInput, IID_IDirectInput7A, &object);
  if (FAILED(result) || object == nullptr) {
    LogWrite("取得に失敗。\n");
    LogWriteFormat("エラーコード 0x%x", static_cast<unsigned>(result));
    return false;
  }
  auto* directInput = static_cast<IDirectInput7A*>(object);
  LogWrite("成功\n");
  LogIndent();
  LogWrite("引き続き初期化処理... ");
  // An object made through CoCreateInstance must be initialised before it can create devices. If
  // the version is refused, the reference is released here and the global pointer stays null.
  if (FAILED(directInput->Initialize(ProgramInstance(), DIRECTINPUT7_VERSION))) {
    LogWrite("初期化に失敗。");
    LogUnindent();
    directInput->Release();
    return false;
  }
  LogWrite("初期化成功\n");
  gDirectInput.directInput7 = directInput;
  return true;
}

// Follows the same steps as GetDirectInput7: create, initialise, and store the pointer only after
// both succeed.
bool GetDirectInput8() {
  LogWrite("DirectInput8 の取得を試みます...");
  void* object = nullptr;
  HRESULT result = CreateComObject(CLSID_DirectInput8, IID_IDirectInput8A, &object);
  if (FAILED(result) || object == nullptr) {
    LogWrite("取得に失敗。");
    return false;
  }
  auto* directInput = static_cast<IDirectInput8A*>(object);
  LogWrite("成功\n");
  LogIndent();
  LogWrite("引き続き初期化処理... ");
  if (FAILED(directInput->Initialize(ProgramInstance(), DIRECTINPUT8_VERSION))) {
    LogWrite("初期化に失敗。");
    LogUnindent();
    directInput->Release();
    return false;
  }
  LogWrite("初期化成功\n");
  gDirectInput.directInput8 = directInput;
  return true;
}

}  // namespace

// Version 8 is tried only when version 7 could not be created or initialised. ReleaseDirectInput
// must come before another call, because a success overwrites the stored pointer without releasing
// it.
bool GetDirectInput(void) {
  return GetDirectInput7() || GetDirectInput8();
}

void ReleaseDirectInput(void) {
  DirectInputObject& d = gDirectInput;
  if (d.directInput7 != nullptr) d.directInput7->Release();
  if (d.directInput8 != nullptr) d.directInput8->Release();
  // With the pointers cleared, a second release does nothing, DirectInputVersion gives 0 and
  // CreateInputDevice gives E_FAIL.
  d = {};
}

int DirectInputVersion(void) {
  if (gDirectInput.directInput8 != nullptr) return 8;
  return gDirectInput.directInput7 != nullptr ? 7 : 0;
}

// `*device` is null unless creation succeeds. On success the caller owns the reference and must
// release it.
HRESULT CreateInputDevice(REFGUID guid, IDirectInputDevice7A** device) {
  const DirectInputObject& d = gDirectInput;
  *device = nullptr;
  if (d.directInput8 != nullptr) {
    IDirectInputDevice8A* device8 = nullptr;
    const HRESULT result = d.directInput8->CreateDevice(guid, &device8, nullptr);
    // An IDirectInputDevice8A is laid out as an IDirectInputDevice7A with more
    // methods, so both versions' devices are held and called through that type.
    *device = device8;
    return result;
  }
  if (d.directInput7 != nullptr)
    return d.directInput7->CreateDeviceEx(guid, IID_IDirectInputDevice7A, reinterpret_cast<void**>(device), nullptr);
  // Neither interface is held: GetDirectInput has not succeeded, or the objects were released
  // since.
  return E_FAIL;
}

// One class number and one callback type serve both versions. The callback gets a null context, so
// it must find its state elsewhere, and only attached devices are reported. Without an interface
// it is never called, and errors are not passed on, so a caller sees just an absence of pads.
void EnumGameControllers(LPDIENUMDEVICESCALLBACKA callback) {
  const DirectInputObject& d = gDirectInput;
  if (d.directInput8 != nullptr)
    d.directInput8->EnumDevices(GAME_CONTROLLER_CLASS, callback, nullptr, DIEDFL_ATTACHEDONLY);
  else if (d.directInput7 != nullptr)
    d.directInput7->EnumDevices(GAME_CONTROLLER_CLASS, callback, nullptr, DIEDFL_ATTACHEDONLY);
}

}  // namespace mirel
