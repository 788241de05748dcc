// What the back-ends ask of the system: COM objects, and whether the machine
// has a sound output device, asked before any output is made: without one,
// Wine's XAudio2 crashes inside CreateMasteringVoice and DirectSound's
// Initialize fails, so the output runs silent instead.
#include <windows.h>
#include <mmdeviceapi.h>
#include <mmsystem.h>

#include "engine/core/system_libraries.h"
#include "engine/sound/output_backends.h"
#include "engine/sound/sound_state.h"

namespace mirel {

namespace {

constexpr DWORD CLASS_CONTEXT_ALL = 7;  // in-process server and handler, local server

// {BCDE0395-E52F-467C-8E3D-C4579291692E} and {A95664D2-9614-4F35-A746-DE8DB63617E6}
const GUID kDeviceEnumeratorClass = {0xbcde0395, 0xe52f, 0x467c, {0x8e, 0x3d, 0xc4, 0x57, 0x92, 0x91, 0x69, 0x2e}};
const GUID kDeviceEnumeratorInterface = {0xa95664d2, 0x9614, 0x4f35, {0xa7, 0x46, 0xde, 0x8d, 0xb6, 0x36, 0x17, 0xe6}};

int AskSystem() {
  void* object = nullptr;
  if (SUCCEEDED(SoundCreateInstance(kDeviceEnumeratorClass, kDeviceEnumeratorInterface, &object)) &&
      object != nullptr) {
    // The default render endpoint is what XAudio2 and DirectSound open.
    auto* enumerator = static_cast<IMMDeviceEnumerator*>(object);
    IMMDevice* device = nullptr;
    const HRESULT result = enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &device);
    if (device != nullptr) device->Release();
    enumerator->Release();
    return SUCCEEDED(result) ? 1 : 0;
  }
  // Systems before the endpoint enumerator: the wave output devices.
  return waveOutGetNumDevs() > 0 ? 1 : 0;
}

}  // namespace

HRESULT SoundCreateInstance(REFCLSID classId, REFIID interfaceId, void** object) {
  if (SystemLibraries().CoCreateInstance != nullptr)
    return SystemLibraries().CoCreateInstance(classId, nullptr, CLASS_CONTEXT_ALL, interfaceId, object);
  return CoCreateInstance(classId, nullptr, CLASS_CONTEXT_ALL, interfaceId, object);
}

int SoundOutputDeviceExists(void) {
  int (*probe)(void) = Sound().output.deviceProbe;
  return probe != nullptr ? probe() : AskSystem();
}

void SetSoundOutputDeviceProbe(int (*probe)(void)) {
  Sound().output.deviceProbe = probe;
}

}  // namespace mirel
