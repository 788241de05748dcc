// Device set-up: d3d9.dll, the vertical-blank object, the Direct3D object
// (9Ex first), the device with its fall-backs, the format table and the
// capability lines, the depth buffer, the shaders and the refresh period;
// the device's rebuild around the device-lifetime list.
#include "engine/graphics/device/device.h"

#include <cstring>

#include "engine/core/clock.h"
#include "engine/core/engine_events.h"
#include "engine/core/log.h"
#include "engine/core/screen_mode.h"
#include "engine/core/startup_timing.h"
#include "engine/core/system_libraries.h"
#include "engine/core/window.h"
#include "engine/graphics/device/device_backend.h"
#include "engine/graphics/device/device_lifetime.h"
#include "engine/graphics/device/early_device_objects.h"
#include "engine/graphics/device/shaders.h"
#include "engine/graphics/device/state_cache.h"
#include "engine/graphics/device/test_hooks.h"
#include "engine/graphics/device/vertex_submit.h"

namespace mirel {

// Holds the device state that the functions here share. The refresh period starts as -1, unknown,
// which makes WaitVerticalBlank use its fixed threshold until a period has been measured.
DeviceBackend& Backend(void) {
  static DeviceBackend backend = {.refreshPeriodUs = -1};
  return backend;
}

GraphicsConfig& DeviceSettings(void) {
  return Config().graphics;
}

namespace {

constexpr UINT ADAPTER = 0;
// There is no renderer without Direct3D: a device that cannot be made stops the start-up.
constexpr const char* NO_DEVICE_TEXT =
    "Direct3D9 の描画デバイスを用意できませんでした、描画ができないため初期化を中止します\n";
// Up to 60 rounds look for 10 steady intervals in a row; an interval that jumps starts the count
// again.
constexpr int BLANK_MEASURE_ROUNDS = 60;
constexpr int BLANK_INTERVALS_NEEDED = 10;
// A wait for the vertical blank that returns sooner than this did not wait
// for anything (no blank to time frames by).
constexpr int64_t BLANK_WAIT_MIN_US = 1000;
// So many waits in a row that did not wait end the measurement: there is no
// blank (the measurement would run all its rounds of sleeps to find that out).
constexpr int BLANK_IDLE_WAITS_TO_GIVE_UP = 3;
// Passes of the back-buffer read timing: the first pays for first use.
constexpr int BACK_BUFFER_READ_PASSES = 2;

// The pointer is cleared after the release, so a second call does nothing, and a creation that
// fails afterwards leaves null instead of a dangling pointer.
template <typename T>
void Release(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

// GetVersionExA needs the structure size filled in first. A query that fails counts as Vista or
// later.
bool IsVistaOrLater() {
  OSVERSIONINFOA version = {};
  version.dwOSVersionInfoSize = sizeof(version);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!GetVersionExA(&version)) return true;
#pragma GCC diagnostic pop
  return version.dwMajorVersion >= 6;
}

bool Windowed() {
  return IsWindowedUse();
}

void ScreenSize(int* width, int* height) {
  GetMainScreenSize(width, height);
}

// The device tells the screen-mode module what it could set; one value at a time.
void StoreColorBits(int colorBits) {
  // SetScreenModeState takes the whole mode, so this and the next two functions read the current
  // values back and pass them on unchanged beside the new one.
  int width, height;
  GetScreenSize(&width, &height);
  SetScreenModeState(width, height, colorBits, GetRefreshRate(), ScreenEmulates320());
}

void StoreRefreshRate(int refreshRate) {
  int width, height;
  GetScreenSize(&width, &height);
  SetScreenModeState(width, height, GetColorBits(), refreshRate, ScreenEmulates320());
}

void StoreScreenSize(int width, int height, bool emulate320) {
  SetScreenModeState(width, height, GetColorBits(), GetRefreshRate(), emulate320);
}

// ---- desktop composition ----
void SetComposition(bool on) {
  auto enable = SystemLibraries().DwmEnableComposition;
  // compositionOff records that the engine switched composition off, so it is switched on again
  // only in that case, and asking twice for the same state makes no second system call. The flag
  // changes even where the system function is absent.
  if (on) {
    if (Backend().compositionOff && enable) enable(1);
    Backend().compositionOff = false;
  } else if (!Backend().compositionOff) {
    if (enable) enable(0);
    Backend().compositionOff = true;
  }
}

// ---- the vertical-blank object ----
int CreateVblankObject() {
  Release(Backend().vblankObject);
  LogWrite("DirectDraw オブジェクトの取得を行います....  ");
  DirectDrawSteps steps;
  // Steps already done ahead of the set-up are taken over; otherwise the object is made here. Both
  // ways fill the same DirectDrawSteps, so the checks and log lines below serve both.
  if (!TakeEarlyDirectDraw(&steps))
    MakeDirectDrawObject(&steps, DeviceSettings().preserveFpu, SystemLibraries().CoCreateInstance);
  if (FAILED(steps.created)) return LogWrite("オブジェクトの取得に失敗しました\n");
  LogWrite("成功\n");
  LogWrite("引き続き初期化処理... ");
  if (steps.object == nullptr) {
    LogWrite("DirectDrawオブジェクトの初期化に失敗しました\n");
    return -1;
  }
  LogWrite("初期化に成功しました\n");
  Backend().vblankObject = steps.object;
  return 0;
}

// The time a blank wait took, -1 without the object.
int64_t WaitForBlank() {
  if (Backend().vblankObject == nullptr) return -1;
  const int64_t start = NowMicroseconds();
  // Blocks until the next blank begins. Where there is no blank the call returns almost at once,
  // and the short time returned is how MeasureRefreshPeriod notices.
  Backend().vblankObject->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr);
  return NowMicroseconds() - start;
}

// ---- display mode changed by the engine ----
int ChangeDisplayMode() {
  int width, height;
  ScreenSize(&width, &height);
  const int bits = GetColorBits();
  LogWriteFormat("画面モードの変更処理を開始します %u x %u  %u bit ", width, height, bits);
  LogIndent();
  if (bits != 16 && bits != 32) {
    LogUnindent();
    return -1;
  }
  LogWrite("画面解像度を変更します... ");
  DEVMODEA mode = {};
  mode.dmSize = sizeof(mode);
  mode.dmBitsPerPel = bits;
  mode.dmPelsWidth = width;
  mode.dmPelsHeight = height;
  mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
  if (GetRefreshRate() != 0) {
    mode.dmDisplayFrequency = GetRefreshRate();
    mode.dmFields |= DM_DISPLAYFREQUENCY;
  }
  // The mode is tried in up to three steps: as stored with its refresh rate, then without a rate,
  // and for 320 × 240 at last as 640 × 480.
  LONG result = ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN);
  if (result != DISP_CHANGE_SUCCESSFUL) {
    mode.dmFields &= ~DM_DISPLAYFREQUENCY;
    mode.dmDisplayFrequency = 0;
    // The rate is dropped from the stored mode as well, so that CreateRenderDevice, which reads it
    // back, asks for the default rate (0) instead of the one just refused.
    StoreRefreshRate(0);
    result = ChangeDisplaySettingsA(&mode, 0);
    if (result != DISP_CHANGE_SUCCESSFUL && width == 320 && height == 240) {
      // The stored size stays 320 × 240 with the emulation flag set, while the display gets twice
      // that on each side.
      StoreScreenSize(320, 240, true);
      mode.dmPelsWidth = 640;
      mode.dmPelsHeight = 480;
      result = ChangeDisplaySettingsA(&mode, 0);
      if (result == DISP_CHANGE_SUCCESSFUL) FitWindowToScreen();
    }
  }
  if (result != DISP_CHANGE_SUCCESSFUL) {
    LogWrite("画面モードの変更に失敗しました\n");
    LogUnindent();
    return -1;
  }
  // EndDeviceCore reads this flag to know that the desktop's own mode has to be put back.
  Backend().displayChanged = true;
  LogWrite("成功しました\n");
  return 0;
}

// ---- the Direct3D object ----
int CreateDirect3DObject() {
  Release(Backend().direct3d);
  // direct3dEx points to the same object as direct3d and holds no reference of its own. It is
  // therefore cleared, not released; deviceEx and device are paired in the same way.
  Backend().direct3dEx = nullptr;
  // A test's object replaces both real ones. direct3dEx stays null, so the device is then made by
  // the plain CreateDevice path.
  if (TestHooks().createDirect3D) {
    LogWrite("IDirect3D9 オブジェクトを取得します.... ");
    Backend().direct3d = TestHooks().createDirect3D();
    if (Backend().direct3d == nullptr) return LogWrite("IDirect3D9 オブジェクトの取得に失敗しました\n");
    LogWrite("成功\n");
    return 0;
  }
  if (!DeviceSettings().noUse9Ex) {
    LogWrite("IDirect3D9Ex オブジェクトを取得します.... ");
    IDirect3D9Ex* objectEx = TakeEarlyDirect3D();
    // An object made early is used first. If neither way gives a 9Ex object, control falls through
    // to the plain one below.
    if (objectEx == nullptr) objectEx = MakeDirect3D9ExObject(Backend().library);
    if (objectEx) {
      Backend().direct3d = objectEx;
      Backend().direct3dEx = objectEx;
      LogWrite("成功\n");
      return 0;
    }
  }
  LogWrite("IDirect3D9 オブジェクトを取得します.... ");
  using CreateFn = IDirect3D9*(WINAPI*)(UINT);
  // The library is loaded at run time, so the entry point has to be looked up by name.
  auto create = reinterpret_cast<CreateFn>(GetProcAddress(Backend().library, "Direct3DCreate9"));
  if (create == nullptr) return LogWrite("Direct3DCreate9 APIのアドレス取得に失敗しました\n");
  Backend().direct3d = create(D3D_SDK_VERSION);
  if (Backend().direct3d == nullptr) return LogWrite("IDirect3D9 オブジェクトの取得に失敗しました\n");
  LogWrite("成功\n");
  return 0;
}

int BackBufferFormatForDepth(int bits, D3DFORMAT* format) {
  if (bits == 32) {
    *format = D3DFMT_X8R8G8B8;
    return 0;
  }
  // 16-bit colour takes 5-6-5 when the adapter lists at least one such mode and 5-5-5 otherwise.
  // The question goes to the Direct3D object, which must exist by now.
  if (bits == 16) {
    *format = Backend().direct3d->GetAdapterModeCount(ADAPTER, D3DFMT_R5G6B5) != 0 ? D3DFMT_R5G6B5 : D3DFMT_X1R5G5B5;
    return 0;
  }
  return LogWrite("非対応のバックバッファービット深度が指定されました\n");
}

// Surfaces and the swap chain are released before the device they came from, and the state cache
// drops its object references while the device still exists. Members that were never made are null
// and are skipped, so this also serves a set-up that stopped halfway.
void ReleaseDeviceObjects() {
  Release(Backend().depthSurface);
  Release(Backend().subBackBuffer);
  Release(Backend().backBuffer);
  Release(Backend().swapChain);
  if (Backend().device) {
    StateForgetObjects();
    Backend().device->Release();
    Backend().device = nullptr;
    Backend().deviceEx = nullptr;
    LogWrite("Direct3DDevice9 の解放 2\n");
  }
  Backend().inScene = false;
}

// Makes the device for the stored screen mode: in a window, as a windowed device over a display
// the engine has changed itself, or in real full screen. Each kind is tried with the vertex
// processing the adapter suggests and then with software processing. A failure returns nonzero and
// leaves the choice of another mode to ProbeDeviceFormats.
int CreateRenderDevice() {
  int width, height;
  ScreenSize(&width, &height);
  D3DPRESENT_PARAMETERS parameters = {};
  parameters.BackBufferWidth = width;
  parameters.BackBufferHeight = height;
  parameters.BackBufferCount = 1;
  parameters.MultiSampleType = D3DMULTISAMPLE_NONE;
  parameters.MultiSampleQuality = 0;
  // The copy swap effect keeps the back buffer's contents after Present, and Direct3D 9 allows it
  // only with a single back buffer.
  parameters.SwapEffect = D3DSWAPEFFECT_COPY;
  // Without this flag the back buffer could not be locked, neither here in TimeBackBufferReads nor
  // by code that follows its verdict.
  parameters.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
  parameters.hDeviceWindow = MainWindowHandle();
  parameters.EnableAutoDepthStencil = FALSE;
  parameters.PresentationInterval =
      DeviceSettings().noVerticalSyncWait ? D3DPRESENT_INTERVAL_IMMEDIATE : D3DPRESENT_INTERVAL_ONE;

  D3DDISPLAYMODEEX modeEx = {};
  D3DDISPLAYMODEEX* fullScreenMode = nullptr;
  if (Windowed()) {
    parameters.Windowed = TRUE;
    D3DDISPLAYMODE mode = {};
    Backend().direct3d->GetAdapterDisplayMode(ADAPTER, &mode);
    parameters.BackBufferFormat = mode.Format;
    // In a window the desktop decides the format, so the stored colour depth is corrected to match
    // it. An unlisted format leaves the stored depth alone.
    if (mode.Format == D3DFMT_X8R8G8B8) StoreColorBits(32);
    if (mode.Format == D3DFMT_R5G6B5 || mode.Format == D3DFMT_X1R5G5B5 || mode.Format == D3DFMT_A1R5G5B5)
      StoreColorBits(16);
    SetComposition(true);
  } else if (IsVistaOrLater() && ScreenEmulates320()) {
    // StartDeviceCore has already changed the display mode in this case (see
    // DisplayModeChangesBeforeDirect3D), so Direct3D must not change it again and the device is a
    // windowed one.
    parameters.Windowed = TRUE;
    if (BackBufferFormatForDepth(GetColorBits(), &parameters.BackBufferFormat) != 0) return -1;
  } else {
    parameters.Windowed = FALSE;
    if (BackBufferFormatForDepth(GetColorBits(), &parameters.BackBufferFormat) != 0) return -1;
    parameters.FullScreen_RefreshRateInHz = GetRefreshRate();
    modeEx.Size = sizeof(modeEx);
    modeEx.Width = width;
    modeEx.Height = height;
    modeEx.RefreshRate = GetRefreshRate();
    modeEx.Format = parameters.BackBufferFormat;
    modeEx.ScanLineOrdering = D3DSCANLINEORDERING_PROGRESSIVE;
    // CreateDeviceEx wants a mode description for full screen and null for a windowed device, so
    // the pointer is set in this branch only.
    fullScreenMode = &modeEx;
    // The state before the call is kept so that the log line appears only when composition is
    // really switched off now, not again on a second attempt.
    const bool wasOff = Backend().compositionOff;
    SetComposition(false);
    if (!wasOff && SystemLibraries().DwmEnableComposition) LogWrite("Desktop Window Manager を無効にしました\n");
  }

  D3DCAPS9 caps = {};
  Backend().direct3d->GetDeviceCaps(ADAPTER, D3DDEVTYPE_HAL, &caps);
  Backend().versionVsBeforeDevice = caps.VertexShaderVersion;
  // The low word of a shader version holds major and minor: 0xFFFE0300 masks to 0x300, version
  // 3.0, and passes. Both shader kinds need 2.0 or higher for mixed vertex processing to be tried.
  Backend().hardwareVertexShaders =
      (caps.VertexShaderVersion & 0xFFFF) >= 0x200 && (caps.PixelShaderVersion & 0xFFFF) >= 0x200;
  const DWORD fpu = DeviceSettings().preserveFpu ? D3DCREATE_FPU_PRESERVE : 0;
  auto flagsFor = [&](bool hardware) {
    return (hardware ? D3DCREATE_MIXED_VERTEXPROCESSING : D3DCREATE_SOFTWARE_VERTEXPROCESSING) | fpu;
  };
  HWND focus = MainWindowHandle();
  DWORD usedFlags = flagsFor(Backend().hardwareVertexShaders);

  if (Backend().direct3dEx) {
    LogWrite("IDirect3DDevice9Ex オブジェクトを取得します.... ");
    // Direct3D may write into the parameters it is given, so each attempt starts from a fresh
    // copy.
    D3DPRESENT_PARAMETERS tried = parameters;
    IDirect3DDevice9Ex* device = nullptr;
    HRESULT result = Backend().direct3dEx->CreateDeviceEx(ADAPTER, D3DDEVTYPE_HAL, focus, usedFlags, &tried,
                                                          fullScreenMode, &device);
    if (FAILED(result)) {
      // The flag is cleared together with the retry, because the capability log lines later report
      // by it which kind of vertex processing is in use.
      Backend().hardwareVertexShaders = false;
      usedFlags = flagsFor(false);
      tried = parameters;
      result = Backend().direct3dEx->CreateDeviceEx(ADAPTER, D3DDEVTYPE_HAL, focus, usedFlags, &tried, fullScreenMode,
                                                    &device);
    }
    if (FAILED(result) || device == nullptr) {
      // Steers the next CreateDirect3DObject to the plain object.
      DeviceSettings().noUse9Ex = true;
      return LogWrite("Direct3DDevice9Ex の作成に失敗しました\n");
    }
    Backend().deviceEx = device;
    Backend().device = device;
    // Limits the queue to one frame, which bounds the delay between drawing a frame and seeing it.
    // Only the 9Ex device offers this call.
    device->SetMaximumFrameLatency(1);
  } else {
    LogWrite("IDirect3DDevice9 オブジェクトを取得します.... ");
    D3DPRESENT_PARAMETERS tried = parameters;
    IDirect3DDevice9* device = nullptr;
    HRESULT result = Backend().direct3d->CreateDevice(ADAPTER, D3DDEVTYPE_HAL, focus, usedFlags, &tried, &device);
    if (FAILED(result)) {
      Backend().hardwareVertexShaders = false;
      usedFlags = flagsFor(false);
      tried = parameters;
      result = Backend().direct3d->CreateDevice(ADAPTER, D3DDEVTYPE_HAL, focus, usedFlags, &tried, &device);
    }
    if (FAILED(result) || device == nullptr) return LogWrite("Direct3DDevice9 の作成に失敗しました\n");
    Backend().device = device;
  }
  Backend().backBufferFormat = parameters.BackBufferFormat;
  LogWrite((usedFlags & D3DCREATE_MIXED_VERTEXPROCESSING) ? "ハードウエア頂点演算を使用します\n"
                                                          : "ソフトウエア頂点演算を使用します\n");

  IDirect3DDevice9* device = Backend().device;
  device->SetRenderState(D3DRS_ZENABLE, TRUE);
  const D3DCOLOR background = DeviceBackgroundColor();
  // The background colour is shown before the first frame of the game, and the clear after the
  // loop leaves the back buffer in that colour too.
  for (int i = 0; i < 3; ++i) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET, background, 1.0f, 0);
    device->Present(nullptr, nullptr, MainWindowHandle(), nullptr);
  }
  device->Clear(0, nullptr, D3DCLEAR_TARGET, background, 1.0f, 0);
  device->GetSwapChain(0, &Backend().swapChain);
  return 0;
}

void MeasureRefreshPeriod();

// Way A: lock the back buffer's corner; way B: copy it through a render
// target. Times in microseconds, -1 for a way that failed. A row is copied
// only when both surfaces report a pitch that holds it.
void TimeBackBufferReads(int side, int64_t* lockTime, int64_t* copyTime) {
  IDirect3DDevice9* device = Backend().device;
  const D3DFORMAT format = Backend().backBufferFormat;
  const int rowBytes = side * BackBufferPixelBytes(format);
  // Room for four rows of 256 pixels at 4 bytes each. Only the time of the copy matters, so the
  // rows go round in it: at 1024 bytes a row, row 5 lands at offset 1024 over row 1.
  uint8_t rows[256 * 4 * 4];
  *lockTime = -1;
  *copyTime = -1;
  if (side <= 0 || side > 256) return;

  IDirect3DSurface9* memory = nullptr;
  if (SUCCEEDED(device->CreateOffscreenPlainSurface(side, side, format, D3DPOOL_SYSTEMMEM, &memory, nullptr))) {
    D3DLOCKED_RECT target;
    if (SUCCEEDED(memory->LockRect(&target, nullptr, 0))) {
      const int64_t start = NowMicroseconds();
      RECT corner = {0, 0, side, side};
      D3DLOCKED_RECT source;
      if (Backend().backBuffer && SUCCEEDED(Backend().backBuffer->LockRect(&source, &corner, D3DLOCK_READONLY))) {
        // Each surface has its own pitch, which may exceed the row's bytes, so the copy goes row
        // by row. The time is set only after the copy, so a refused lock or pitch leaves -1.
        if (PitchHoldsRow(source.Pitch, rowBytes) && PitchHoldsRow(target.Pitch, rowBytes)) {
          for (int y = 0; y < side; ++y)
            std::memcpy(static_cast<uint8_t*>(target.pBits) + static_cast<int64_t>(y) * target.Pitch,
                        static_cast<uint8_t*>(source.pBits) + static_cast<int64_t>(y) * source.Pitch, rowBytes);
          *lockTime = NowMicroseconds() - start;
        }
        Backend().backBuffer->UnlockRect();
      }
      memory->UnlockRect();
    }
    memory->Release();
  }

  // The clock starts before the two surfaces are made, so their creation counts towards this way's
  // time.
  const int64_t start = NowMicroseconds();
  IDirect3DSurface9* target = nullptr;
  IDirect3DSurface9* system = nullptr;
  // The chain stops at the first step that fails. The surfaces start as null, so the two releases
  // at the end work however far it came.
  bool ok =
      SUCCEEDED(device->CreateRenderTarget(side, side, format, D3DMULTISAMPLE_NONE, 0, FALSE, &target, nullptr)) &&
      SUCCEEDED(device->CreateOffscreenPlainSurface(side, side, format, D3DPOOL_SYSTEMMEM, &system, nullptr));
  RECT corner = {0, 0, side, side};
  ok = ok && Backend().backBuffer &&
       SUCCEEDED(device->StretchRect(Backend().backBuffer, &corner, target, nullptr, D3DTEXF_NONE));
  // GetRenderTargetData reads a render target into system memory, and both surfaces must agree in
  // size and format. Hence both are made with the same side and format.
  ok = ok && SUCCEEDED(device->GetRenderTargetData(target, system));
  D3DLOCKED_RECT locked;
  if (ok && SUCCEEDED(system->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
    if (PitchHoldsRow(locked.Pitch, rowBytes)) {
      for (int y = 0; y < side; ++y)
        std::memcpy(rows + (y % 4) * rowBytes,
                    static_cast<uint8_t*>(locked.pBits) + static_cast<int64_t>(y) * locked.Pitch, rowBytes);
    } else {
      ok = false;
    }
    system->UnlockRect();
  } else {
    ok = false;
  }
  Release(target);
  Release(system);
  if (ok) *copyTime = NowMicroseconds() - start;
}

// Reaches ProbeFormat through the untyped context of FillTextureFormatTable. It lives on the stack
// of ProbeDeviceFormats, so it is valid only during that call.
struct ProbeContext {
  IDirect3D9* direct3d;
  D3DFORMAT backBufferFormat;
};

// A depth format must exist as a depth-stencil surface and also work together with the back
// buffer's format. The other slots are asked about as textures with the given usage.
bool ProbeFormat(int slot, DWORD usage, D3DFORMAT format, void* context) {
  auto* c = static_cast<ProbeContext*>(context);
  if (slot == SLOT_DEPTH) {
    return SUCCEEDED(c->direct3d->CheckDeviceFormat(ADAPTER, D3DDEVTYPE_HAL, c->backBufferFormat, D3DUSAGE_DEPTHSTENCIL,
                                                    D3DRTYPE_SURFACE, format)) &&
           SUCCEEDED(c->direct3d->CheckDepthStencilMatch(ADAPTER, D3DDEVTYPE_HAL, c->backBufferFormat,
                                                         c->backBufferFormat, format));
  }
  return SUCCEEDED(
      c->direct3d->CheckDeviceFormat(ADAPTER, D3DDEVTYPE_HAL, c->backBufferFormat, usage, D3DRTYPE_TEXTURE, format));
}

int ProbeDeviceFormats() {
  if (Backend().direct3d == nullptr) return -1;
  // What is left of an earlier device goes first; the Direct3D object stays, as it makes the new
  // one.
  Release(Backend().backBuffer);
  Release(Backend().swapChain);
  if (Backend().device) {
    StateForgetObjects();
    Release(Backend().device);
    Backend().deviceEx = nullptr;
  }
  Backend().inScene = false;

  // The fall-backs run from the stored mode to 32-bit colour at the same size, then 800 × 600,
  // then 1024 × 768. Each step changes the stored mode, which CreateRenderDevice reads afresh.
  // When an exact size was asked for, only the colour depth may change.
  if (CreateRenderDevice() != 0) {
    StoreColorBits(32);
    if (CreateRenderDevice() != 0) {
      if (Backend().exactScreenSize) return -1;
      StoreScreenSize(800, 600, false);
      if (CreateRenderDevice() != 0) {
        StoreScreenSize(1024, 768, false);
        if (CreateRenderDevice() != 0) return -1;
      }
    }
  }

  StartupTimingMark("device");
  // Full-screen device creation can change the display's mode, so the refresh period is measured
  // only after it.
  MeasureRefreshPeriod();
  StartupTimingMark("refresh period");

  IDirect3DDevice9* device = Backend().device;
  // The back buffer must be fetched before the read timing below, which locks it and copies from
  // it.
  device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &Backend().backBuffer);
  LogWrite("成功\n");
  device->GetDeviceCaps(&Backend().caps);
  const D3DCAPS9& caps = Backend().caps;
  Backend().maxRenderTargets = caps.NumSimultaneousRTs > 16 ? 16 : static_cast<int>(caps.NumSimultaneousRTs);
  // A limit reported as 0 counts as 256. The smaller side then serves both directions: 4096 × 2048
  // gives 2048.
  const int maxWidth = caps.MaxTextureWidth == 0 ? 256 : static_cast<int>(caps.MaxTextureWidth);
  const int maxHeight = caps.MaxTextureHeight == 0 ? 256 : static_cast<int>(caps.MaxTextureHeight);
  Backend().maxTextureSize = maxWidth < maxHeight ? maxWidth : maxHeight;
  Backend().tempRegisterOk = (caps.PrimitiveMiscCaps & D3DPMISCCAPS_TSSARGTEMP) != 0;
  Backend().nativeSubtract = (caps.PrimitiveMiscCaps & D3DPMISCCAPS_BLENDOP) != 0;
  Backend().squareOnly = (caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) != 0;
  Backend().vsOk = (caps.VertexShaderVersion & 0xFFFF) >= 0x200;
  Backend().psOk = (caps.PixelShaderVersion & 0xFFFF) >= 0x200;

  D3DADAPTER_IDENTIFIER9 identifier = {};
  Backend().direct3d->GetAdapterIdentifier(ADAPTER, 0, &identifier);
  LogWriteFormat("Driver:%s  Description:%s", identifier.Driver, identifier.Description);

  const D3DFORMAT back = Backend().backBufferFormat;
  if (back == D3DFMT_X8R8G8B8 || back == D3DFMT_R5G6B5 || back == D3DFMT_X1R5G5B5) {
    LogWriteFormat("画面のフォーマットは %s です", FormatName(back));
  } else {
    LogWriteFormat("バックバッファが対応していないフォーマット %d です", static_cast<int>(back));
    LogWriteFormat("画面のフォーマットは %s です", "(null)");
  }

  ProbeContext context = {Backend().direct3d, back};
  // The device must be made before the table is filled, because the probes test formats against
  // its back buffer, and CreateDepthBuffer later takes its format from the table.
  if (FillTextureFormatTable(Backend().formats, back, GetColorBits(), ProbeFormat, &context) != 0) return -1;

  LogWriteFormat("一度に描画できるプリミティブの最大数:%d", static_cast<int>(caps.MaxPrimitiveCount));
  LogWriteFormat("対応している最大頂点インデックス:%d", static_cast<int>(caps.MaxVertexIndex));
  LogWriteFormat("同時にレンダリングできるバッファの数:%d", static_cast<int>(caps.NumSimultaneousRTs));
  LogWriteFormat("最大テクスチャサイズ　幅:%d 高さ:%d", static_cast<int>(caps.MaxTextureWidth),
                 static_cast<int>(caps.MaxTextureHeight));
  LogWriteFormat("テクスチャステージテンポラリレジスタ：%s", Backend().tempRegisterOk ? "使用可" : "使用不可");
  LogWriteFormat("減算合成のハードウェア対応：%s", Backend().nativeSubtract ? "ネイティブ" : "エミュレート");
  if (Backend().hardwareVertexShaders) {
    LogWriteFormat("ハードウェア頂点シェーダーバージョンコード：%x", static_cast<unsigned>(caps.VertexShaderVersion));
    LogWriteFormat("エミュレーション頂点シェーダーバージョンコード：エミュレーション無し");
  } else {
    // With software processing the device reports the emulated vertex shader version, so the
    // hardware line uses the adapter's version remembered before the device was made.
    LogWriteFormat("ハードウェア頂点シェーダーバージョンコード：%x",
                   static_cast<unsigned>(Backend().versionVsBeforeDevice));
    LogWriteFormat("エミュレーション頂点シェーダーバージョンコード：%x",
                   static_cast<unsigned>(caps.VertexShaderVersion));
  }
  LogWriteFormat("ピクセルシェーダーバージョンコード：%x", static_cast<unsigned>(caps.PixelShaderVersion));

  StartupTimingMark("caps and formats");
  int width, height;
  ScreenSize(&width, &height);
  // The test square is halved until it fits the screen: 640 × 480 keeps 256, while 320 × 240 gives
  // 128.
  int side = 256;
  while (side > width || side > height) side /= 2;
  int64_t lockTime = -1, copyTime = -1;
  // Each pass overwrites both times, so the decision below rests on the last one.
  for (int pass = 0; pass < BACK_BUFFER_READ_PASSES; ++pass) TimeBackBufferReads(side, &lockTime, &copyTime);
  // Locking is chosen only when both ways worked and the lock was strictly faster; a tie or a
  // failed way leaves it off.
  Backend().preferBackBufferLock = false;
  if (lockTime == -1 || copyTime == -1) {
    LogWrite("バックバッファロックはロックできません\n");
  } else {
    LogWriteFormat("バックバッファロック転送の時間:%dnsec  一時的な描画可能バッファを使用した転送の時間:%dnsec",
                   static_cast<int>(lockTime), static_cast<int>(copyTime));
    Backend().preferBackBufferLock = lockTime < copyTime;
    LogWrite(Backend().preferBackBufferLock ? "バックバッファロックを使用します\n"
                                            : "バックバッファロックを使用しません\n");
  }
  StartupTimingMark("back-buffer reads");
  return 0;
}

int CreateDepthBuffer() {
  if (Backend().device == nullptr) return -1;
  Release(Backend().depthSurface);
  LogWrite("Ｚバッファを作成します.... ");
  int width, height;
  ScreenSize(&width, &height);
  // Each side is rounded up to a power of two, so 640 × 480 becomes 1024 × 512. Direct3D 9 needs a
  // depth surface at least as large as the render target it is used with.
  int w = 1, h = 1;
  while (w < width) w *= 2;
  while (h < height) h *= 2;
  if (FAILED(Backend().device->CreateDepthStencilSurface(w, h, Backend().formats[SLOT_DEPTH], D3DMULTISAMPLE_NONE, 0,
                                                         TRUE, &Backend().depthSurface, nullptr)))
    return LogWrite("Ｚバッファの作成に失敗しました\n");
  Backend().depthWidth = w;
  Backend().depthHeight = h;
  // Clear works on the depth surface that is set, so the new one must be set before it is cleared.
  Backend().device->SetDepthStencilSurface(Backend().depthSurface);
  Backend().device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
  LogWrite("成功\n");
  return 0;
}

void MeasureRefreshPeriod() {
  Backend().refreshPeriodUs = -1;
  Backend().blankWaitBlocks = false;
  if (Backend().vblankObject) {
    // The first wait starts at some point within a frame, so its length is no interval. It lines
    // the loop up with a blank and shows whether waiting blocks at all.
    int64_t waited = WaitForBlank();
    const bool firstWaited = waited >= BLANK_WAIT_MIN_US;
    int64_t previous = NowMicroseconds();
    int64_t lastInterval = -1, sum = 0;
    int count = 0, blockingWaits = 0, waits = 0;
    for (int round = 0; round < BLANK_MEASURE_ROUNDS; ++round) {
      waited = WaitForBlank();
      waits++;
      if (waited >= BLANK_WAIT_MIN_US) blockingWaits++;
      const int64_t now = NowMicroseconds();
      const int64_t interval = now - previous;
      previous = now;
      // An interval within 1 ms of the one before joins the run. The first round has nothing to
      // compare with, so ten matches take at least eleven rounds; at 60 Hz they average about
      // 16,667 µs.
      if (lastInterval >= 0 && interval - lastInterval < 1000 && lastInterval - interval < 1000) {
        sum += interval;
        count++;
      } else {
        sum = 0;
        count = 0;
      }
      lastInterval = interval;
      if (count == BLANK_INTERVALS_NEEDED) break;
      // The first wait is counted by the + 1, so a display without a blank ends the loop after its
      // second round.
      if (!firstWaited && blockingWaits == 0 && waits + 1 >= BLANK_IDLE_WAITS_TO_GIVE_UP) break;
      Sleep(5);
    }
    // Intervals timed by waits that did not wait measure only the sleeps
    // between them, not a display: then the period stays unknown.
    Backend().blankWaitBlocks = blockingWaits * 2 > waits;
    // More than half of the waits must have blocked: 6 of 11 are enough, 5 are not.
    if (count == BLANK_INTERVALS_NEEDED && Backend().blankWaitBlocks)
      Backend().refreshPeriodUs = static_cast<int>(sum / count);
  }
  // The last step lines up with a blank again and stores its time, from which the next call of
  // WaitVerticalBlank counts.
  WaitVerticalBlank();
}

}  // namespace

D3DCOLOR DeviceBackgroundColor(void) {
  return D3DCOLOR_XRGB(DeviceSettings().backgroundRed, DeviceSettings().backgroundGreen,
                       DeviceSettings().backgroundBlue);
}

void WaitVerticalBlank(void) {
  const int period = Backend().refreshPeriodUs;
  // The next blank is expected one period after the last, and the blocking wait starts 3 ms ahead
  // of it: a period of 16,667 µs gives 13,667 µs. An unknown period uses 4 ms.
  const int64_t threshold = period > 0 ? period - 3000 : 4000;
  const int64_t now = NowMicroseconds();
  // A caller that comes late waits for the next blank at once. An early one first sleeps up to the
  // threshold in steps of about a millisecond, which keeps the blocking wait short. Without the
  // blank object WaitForBlank returns at once, and the threshold alone spaces the calls.
  if (now - Backend().lastBlankTime >= threshold) {
    WaitForBlank();
    Backend().lastBlankTime = NowMicroseconds();
    Sleep(0);
    return;
  }
  Sleep(0);
  while (NowMicroseconds() - Backend().lastBlankTime < threshold) Sleep(1);
  WaitForBlank();
  Backend().lastBlankTime = NowMicroseconds();
}

// True when the engine must change the display itself: full screen with an emulated 320 mode on
// Vista or later. CreateRenderDevice tests the same conditions for its windowed device, so the two
// have to stay in step.
bool DisplayModeChangesBeforeDirect3D(void) {
  return !Windowed() && IsVistaOrLater() && ScreenEmulates320();
}

namespace {

// Everything of the device but the shaders (which the lifetime list makes again on a rebuild).
int StartDeviceCore() {
  // The steps build on one another: the library, the blank object, the display mode, the Direct3D
  // object, the device with its formats, the depth buffer.
  Backend().library = LoadLibraryA("d3d9.dll");
  if (Backend().library == nullptr) {
    LogWrite("d3d9.dll の読み込みに失敗しました\n");
    return LogWrite(NO_DEVICE_TEXT);
  }
  StartupTimingMark("d3d9.dll");
  if (CreateVblankObject() != 0) {
    // Nothing else has been made at this point, so the early objects and the library are given
    // back here without the full tear-down.
    DiscardEarlyDeviceObjects();
    FreeLibrary(Backend().library);
    Backend().library = nullptr;
    return -1;
  }
  // Stays false until the depth buffer exists. EndDeviceCore tells a failed full-screen start by
  // it and restores the display.
  Backend().hardwareInUse = false;

  bool made = true;
  if (DisplayModeChangesBeforeDirect3D()) {
    DiscardEarlyDeviceObjects();  // made for the display as it was
    made = ChangeDisplayMode() == 0;
  }
  StartupTimingMark("DirectDraw object");
  // Once a step has failed the later ones are skipped, while the clean-up and timing marks still
  // run.
  made = made && CreateDirect3DObject() == 0;
  DiscardEarlyDeviceObjects();  // one that was not taken
  StartupTimingMark("Direct3D object");
  made = made && ProbeDeviceFormats() == 0 && CreateDepthBuffer() == 0;
  StartupTimingMark("depth buffer");
  if (!made) {
    // Nothing could be drawn: better no start than a black window.
    LogWrite(NO_DEVICE_TEXT);
    // The full tear-down copes with a partial set-up, since the members not yet made are null.
    EndGraphicsDevice();
    return -1;
  }
  Backend().hardwareInUse = true;
  return 0;
}

void EndDeviceCore() {
  DeviceEndScene();
  // The desktop's mode is restored when the engine changed it, and also when a full-screen start
  // failed before the hardware was marked as in use.
  if ((!Backend().hardwareInUse && !Windowed()) || Backend().displayChanged) {
    ChangeDisplaySettingsA(nullptr, 0);
    Backend().displayChanged = false;
  }
  ReleaseDeviceObjects();
  Release(Backend().direct3d);
  Backend().direct3dEx = nullptr;
  Release(Backend().vblankObject);
  if (Backend().library) {
    // The code of the Direct3D objects lives in this library, so it is unloaded only after they
    // have been released.
    FreeLibrary(Backend().library);
    Backend().library = nullptr;
    LogWrite("Direct3D9 DLL の解放 1\n");
  }
  SetComposition(true);
  FreeDisplayModeList();
  Backend().hardwareInUse = false;
  Backend().initialised = false;
}

// Fits SetupShaders to the signature the lifetime list calls; the rebuild details are not needed.
void MakeShadersAgain(const DeviceRebuild&) {
  SetupShaders();
}

// Loading threads may hold device work for the main thread: it is done first.
void FinishMainThreadCalls() {
  if (Events().pendingAsyncCount == nullptr || Events().runMainThreadCalls == nullptr) return;
  // Returns only when no call is pending. The short sleep gives the loading threads time to hand
  // over more work, so a load that never finishes would hold the rebuild here.
  while (Events().pendingAsyncCount() > 0) {
    Events().runMainThreadCalls();
    Sleep(1);
  }
}

}  // namespace

int StartGraphicsDevice(void) {
  if (StartDeviceCore() != 0) return -1;
  SetupShaders();
  StartupTimingMark("shaders");
  // The 3D renderer's vertex declarations and the hue volume texture of
  // the image filters are not part of this engine.
  Backend().initialised = true;
  // A new device starts with default states, so whatever the cache remembers no longer matches it.
  StateCacheReset();
  // The shaders are made directly on the first start and registered here for later.
  // RebuildGraphicsDevice therefore does not call SetupShaders itself: the list does it.
  SetDeviceResourceOwner(DEVICE_OWNER_SHADERS,
                         {.releaseBeforeReset = ReleaseShaders, .makeAgainAfterReset = MakeShadersAgain});
  return 0;
}

int EndGraphicsDevice(void) {
  // The shaders belong to the device, so they go before it.
  ReleaseShaders();
  EndDeviceCore();
  return 0;
}

int RebuildGraphicsDevice(const ScreenModeRequest* newMode) {
  // The order matters: pending work may still need the old device, and the resources on it must be
  // released before the device itself.
  FinishMainThreadCalls();
  ReleaseDeviceResources();
  EndDeviceCore();
  // A new mode was stored by the screen-mode change before it called here,
  // and that change restarts input itself. A lost device may have taken the
  // input devices with it: they are set up again before the new device.
  if (newMode == nullptr && Events().endInput && Events().endInput() == 1 && Events().startInput) Events().startInput();
  // Set only around the core's start, so that a mode the player asked for is not replaced by
  // another size, while a lost device may still fall back to one.
  Backend().exactScreenSize = newMode != nullptr;
  const int started = StartDeviceCore();
  Backend().exactScreenSize = false;
  // After a failure the resources stay released and DeviceReady stays false, since EndDeviceCore
  // has already cleared the flag.
  if (started != 0) return -1;
  Backend().initialised = true;
  StateCacheReset();
  // The resources come last, because they need the new device and a state cache that matches it.
  MakeDeviceResourcesAgain({.newScreenMode = newMode != nullptr});
  return 0;
}

// Any answer but D3D_OK counts as lost, including a device that is ready to be reset. Without a
// device the result is false, so it does not mean that drawing is possible.
bool DeviceLost(void) {
  IDirect3DDevice9* device = Backend().device;
  return device != nullptr && device->TestCooperativeLevel() != D3D_OK;
}

void StartEarlyDeviceObjectsForSetup(void) {
  // A Direct3D object must see a display mode that is changed before it is
  // made; a test's stand-in and a plain object are left to the set-up.
  const bool withDirect3D =
      TestHooks().createDirect3D == nullptr && !DeviceSettings().noUse9Ex && !DisplayModeChangesBeforeDirect3D();
  StartEarlyDeviceObjects(DeviceSettings().preserveFpu, withDirect3D);
}

bool DeviceReady(void) {
  return Backend().initialised;
}
// True as soon as d3d9.dll is loaded, well before there is a device to draw with.
bool DeviceLoaded(void) {
  return Backend().library != nullptr;
}
bool DeviceExists(void) {
  return Backend().device != nullptr;
}
bool DeviceHardwareInUse(void) {
  return Backend().hardwareInUse;
}
// Stricter than DeviceHardwareInUse: the device itself must exist too.
bool DeviceHardwareActive(void) {
  return Backend().hardwareInUse && Backend().device != nullptr;
}
// Tells by the Direct3D object, not the device, so it can be true before a device has been made.
bool DeviceIs9Ex(void) {
  return Backend().direct3dEx != nullptr;
}
// A slot outside the table gives D3DFMT_UNKNOWN instead of reading past its end.
D3DFORMAT DeviceTextureFormat(int slot) {
  return slot >= 0 && slot < FORMAT_SLOT_COUNT ? Backend().formats[slot] : D3DFMT_UNKNOWN;
}
int DeviceMaxTextureSize(void) {
  return Backend().maxTextureSize;
}
bool DeviceSquareOnly(void) {
  return Backend().squareOnly;
}
bool DeviceNativeSubtract(void) {
  return Backend().nativeSubtract;
}
// Is -1 while the period is unknown, so callers must check it before computing with it.
int DeviceRefreshPeriodUs(void) {
  return Backend().refreshPeriodUs;
}

}  // namespace mirel
