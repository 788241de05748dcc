// DirectSound output: the device object with its primary buffer, a silent
// looping buffer that keeps the device running, the device report in the log,
// and the SoundBuffer over a secondary buffer (each operation is the
// IDirectSoundBuffer call of the same meaning).
#include <windows.h>
#include <dsound.h>

#include <cstdio>
#include <cstring>

#include "engine/core/log.h"
#include "engine/sound/output_backends.h"
#include "engine/sound/sound_state.h"

namespace mirel {

namespace {

// The device, its primary buffer and the silent buffer that keeps it
// running, for the life of the output.
struct DirectSoundState {
  // Null while the output is closed; DsIsOpen tests just this pointer, and the create and
  // duplicate calls go through it without a check.
  IDirectSound* directSound;
  IDirectSoundBuffer* primaryBuffer;
  SoundBuffer silenceBuffer;
};
DirectSoundState gDirectSound = {};

// At 4 bytes a frame, 400 bytes are 100 frames, about 2.3 ms at 44100 Hz. The length matters
// little because the buffer loops.
constexpr int SILENCE_BYTES = 400;  // 100 frames of 16-bit stereo

const char* const TEXT_START = "DirectSound の初期化を行います\n";
// Has no line end of its own: the success or failure text logged next completes the line.
// TEXT_INIT works the same way.
const char* const TEXT_CREATE = "DirectSound インターフェースの取得を行います....  ";
const char* const TEXT_CREATE_FAILED = "DirectSoundインターフェースの取得に失敗しました\n";
const char* const TEXT_OK = "成功\n";
const char* const TEXT_INIT = "引き続きインターフェースの初期化処理...  ";
const char* const TEXT_INIT_FAILED = "初期化に失敗しました\n";
const char* const TEXT_ERROR_CODE = "エラーコード %x";
const char* const TEXT_COOPERATIVE_FAILED = "DirectSoundの協調レベルの設定に失敗しました\n";
const char* const TEXT_PRIMARY_FAILED = "DirectSoundのプライマリサウンドバッファの作成に失敗しました\n";
const char* const TEXT_PRIMARY_FORMAT_FAILED =
    "DirectSoundのプライマリサウンドバッファのフォーマット設定に失敗しました\n";
const char* const TEXT_SILENCE_FAILED = "無音バッファの作成に失敗しました";
const char* const TEXT_SILENCE_LOCK_FAILED = "無音バッファのロックに失敗しました";
const char* const TEXT_ENUMERATE = "DirectSound デバイスを列挙します\n";
const char* const TEXT_DEVICE = "モジュール名:%15s  ドライバ記述:%s ";
const char* const TEXT_RATES = "最大サンプリングレート:%.2fKHz 最小サンプリングレート:%.2fKHz ";
const char* const TEXT_MEMORY = "総サウンドメモリ領域:%.2fKB 空きサウンドメモリ領域:%.2fKB \n";
const char* const TEXT_PRECISION = "利用可能サンプリング精度\n";
const char* const TEXT_PRIMARY_BITS = " プライマリ １６bit = %s  ８bit = %s ";
const char* const TEXT_SECONDARY_BITS = " セカンダリ １６bit = %s  ８bit = %s \n";
const char* const TEXT_CHANNELS = "利用可能チャンネル\n";
const char* const TEXT_PRIMARY_CHANNELS = " プライマリ MONO = %s  STEREO = %s ";
const char* const TEXT_SECONDARY_CHANNELS = " セカンダリ MONO = %s  STEREO = %s \n";
const char* const TEXT_NO_DSOUND = "DSOUND.DLL のロードに失敗しました\n";
const char* const TEXT_NO_ENUMERATE = "DirectSound デバイスの列挙用関数のポインタ取得に失敗しました\n";

// Writes a formatted report text as it stands: the texts carry their own line ends.
void LogReport(const char* format, ...) {
  // A report longer than this buffer is cut by vsnprintf, which still ends it with a null.
  char text[LOG_FORMAT_BUFFER_SIZE];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  LogWrite(text);
}

const char* OkOrNo(DWORD flags, DWORD bit) {
  return (flags & bit) != 0 ? "OK" : "NO";
}

// While a DirectSound buffer is alive, its object field holds the IDirectSoundBuffer itself; there
// is no separate record in backendData.
IDirectSoundBuffer* BufferOf(const SoundBuffer* buffer) {
  return static_cast<IDirectSoundBuffer*>(buffer->object);
}

// Serves both as the normal close and as the clean-up of a half-finished DsOpen, so each object is
// tested before use. Buffers go before the device that made them, and each pointer is cleared,
// which makes a second call harmless.
void ReleaseObjects() {
  SoundBuffer& silence = gDirectSound.silenceBuffer;
  if (silence.valid) {
    BufferOf(&silence)->Stop();
    BufferOf(&silence)->Release();
  }
  silence = {};
  DirectSoundState& d = gDirectSound;
  if (d.primaryBuffer != nullptr) {
    d.primaryBuffer->Stop();
    d.primaryBuffer->Release();
  }
  d.primaryBuffer = nullptr;
  if (d.directSound != nullptr) d.directSound->Release();
  d.directSound = nullptr;
}

// Ends a failed DsOpen after the device object exists: whatever was made so far is released and
// the -1 is handed straight back to the caller.
int Fail() {
  ReleaseObjects();
  return -1;
}

// DirectSound calls this once for each device. Returning TRUE asks for the next one; FALSE would
// end the enumeration early. The null checks keep a null pointer from reaching %s.
BOOL CALLBACK LogDevice(LPGUID, LPCSTR description, LPCSTR module, LPVOID) {
  LogWriteFormat(TEXT_DEVICE, module != nullptr ? module : "", description != nullptr ? description : "");
  return TRUE;
}

// Takes the capabilities DsOpen has already read and only writes to the log. A missing library or
// entry point shortens the report but does not fail the open, and each path reaches LogUnindent,
// so the indentation stays balanced.
void LogDeviceReport(const DSCAPS& caps) {
  LogWrite(TEXT_ENUMERATE);
  LogIndent();
  HMODULE library = LoadLibraryA("DSOUND.DLL");
  if (library == nullptr) {
    LogWrite(TEXT_NO_DSOUND);
  } else {
    auto enumerate = reinterpret_cast<HRESULT(WINAPI*)(LPDSENUMCALLBACKA, LPVOID)>(
        reinterpret_cast<void*>(GetProcAddress(library, "DirectSoundEnumerateA")));
    if (enumerate == nullptr) {
      LogWrite(TEXT_NO_ENUMERATE);
    } else {
      // The enumeration runs LogDevice before it returns, so the library may be freed further
      // down.
      enumerate(LogDevice, nullptr);
      // Rates are divided by 1000 for kHz and memory sizes by 1024 for KB: 44100 is shown as 44.10
      // and 1048576 bytes as 1024.00.
      LogReport(TEXT_RATES, caps.dwMaxSecondarySampleRate / 1000.0, caps.dwMinSecondarySampleRate / 1000.0);
      LogReport(TEXT_MEMORY, caps.dwTotalHwMemBytes / 1024.0, caps.dwFreeHwMemBytes / 1024.0);
      LogWrite(TEXT_PRECISION);
      LogReport(TEXT_PRIMARY_BITS, OkOrNo(caps.dwFlags, DSCAPS_PRIMARY16BIT), OkOrNo(caps.dwFlags, DSCAPS_PRIMARY8BIT));
      LogReport(TEXT_SECONDARY_BITS, OkOrNo(caps.dwFlags, DSCAPS_SECONDARY16BIT),
                OkOrNo(caps.dwFlags, DSCAPS_SECONDARY8BIT));
      LogWrite(TEXT_CHANNELS);
      LogReport(TEXT_PRIMARY_CHANNELS, OkOrNo(caps.dwFlags, DSCAPS_PRIMARYMONO),
                OkOrNo(caps.dwFlags, DSCAPS_PRIMARYSTEREO));
      LogReport(TEXT_SECONDARY_CHANNELS, OkOrNo(caps.dwFlags, DSCAPS_SECONDARYMONO),
                OkOrNo(caps.dwFlags, DSCAPS_SECONDARYSTEREO));
    }
    FreeLibrary(library);
  }
  LogUnindent();
}

// ---- SoundBuffer over a secondary buffer ----

int DsCreate(SoundBuffer* buffer, const WAVEFORMATEX* format, int bytes, DWORD flags) {
  // Clears the whole struct first, so after a failed creation the buffer has neither an object nor
  // the valid mark.
  memset(buffer, 0, sizeof(*buffer));
  WAVEFORMATEX pcm = *format;
  // The copy is a bare WAVEFORMATEX with no extra bytes behind it, so cbSize must say 0.
  pcm.cbSize = 0;
  DSBUFFERDESC desc = {};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = flags;
  desc.dwBufferBytes = static_cast<DWORD>(bytes);
  desc.lpwfxFormat = &pcm;
  IDirectSoundBuffer* object = nullptr;
  if (FAILED(gDirectSound.directSound->CreateSoundBuffer(&desc, &object, nullptr))) return -1;
  buffer->object = object;
  buffer->format = *format;
  // The length is kept in sample frames, not bytes: 400 bytes at a block align of 4 give 100.
  buffer->length = bytes / format->nBlockAlign;
  // -1 stands for the format's own rate; DsDuplicate and DsSetFrequency turn values of 0 or less
  // into DSBFREQUENCY_ORIGINAL.
  buffer->frequency = -1;
  buffer->valid = 1;
  return 0;
}

// A DirectSound duplicate shares the sample memory of its source but has its own position and
// settings. The target struct is cleared only after the duplication succeeded, so a failure leaves
// it as it was.
int DsDuplicate(SoundBuffer* buffer, const SoundBuffer* source) {
  IDirectSoundBuffer* object = nullptr;
  if (FAILED(gDirectSound.directSound->DuplicateSoundBuffer(BufferOf(source), &object))) return -1;
  memset(buffer, 0, sizeof(*buffer));
  buffer->object = object;
  buffer->format = source->format;
  buffer->length = source->length;
  buffer->valid = 1;
  buffer->volume = source->volume;
  buffer->pan = source->pan;
  buffer->frequency = source->frequency;
  // The settings copied into the struct are also set on the new object, so that what is heard
  // agrees with the fields.
  object->SetVolume(buffer->volume);
  object->SetPan(buffer->pan);
  object->SetFrequency(buffer->frequency > 0 ? static_cast<DWORD>(buffer->frequency) : DSBFREQUENCY_ORIGINAL);
  return 0;
}

// Clears only the object; the other fields, valid among them, keep their values. A second release
// does nothing because the object is then null.
void DsRelease(SoundBuffer* buffer) {
  if (buffer->object != nullptr) BufferOf(buffer)->Release();
  buffer->object = nullptr;
}

// Playback goes on from the buffer's current position; rewinding is a separate DsSetPosition call.
int DsPlay(SoundBuffer* buffer, int loop) {
  return SUCCEEDED(BufferOf(buffer)->Play(0, 0, loop ? DSBPLAY_LOOPING : 0)) ? 0 : -1;
}

int DsStop(SoundBuffer* buffer) {
  return SUCCEEDED(BufferOf(buffer)->Stop()) ? 0 : -1;
}

// Has three results: 1 playing, 0 stopped, -1 when the status could not be read. A plain test for
// non-zero would count the failure as playing.
int DsIsPlaying(SoundBuffer* buffer) {
  DWORD status = 0;
  if (FAILED(BufferOf(buffer)->GetStatus(&status))) return -1;
  return (status & DSBSTATUS_PLAYING) != 0 ? 1 : 0;
}

// The buffer is a ring: a range running past the end comes back in two parts. In 400 bytes, offset
// 300 with size 200 gives 100 bytes at the end and 100 at the start.
int DsLock(SoundBuffer* buffer, int offset, int size, void** first, DWORD* firstSize, void** second,
           DWORD* secondSize) {
  HRESULT result = BufferOf(buffer)->Lock(static_cast<DWORD>(offset), static_cast<DWORD>(size), first, firstSize,
                                          second, secondSize, 0);
  return SUCCEEDED(result) ? 0 : -1;
}

int DsUnlock(SoundBuffer* buffer, void* first, DWORD firstSize, void* second, DWORD secondSize) {
  return SUCCEEDED(BufferOf(buffer)->Unlock(first, firstSize, second, secondSize)) ? 0 : -1;
}

int DsSetPosition(SoundBuffer* buffer, int bytes) {
  return SUCCEEDED(BufferOf(buffer)->SetCurrentPosition(static_cast<DWORD>(bytes))) ? 0 : -1;
}

// Both cursors are byte offsets, and either output pointer may be null. On failure neither is
// written.
int DsGetPosition(SoundBuffer* buffer, int* play, int* write) {
  DWORD playCursor = 0, writeCursor = 0;
  if (FAILED(BufferOf(buffer)->GetCurrentPosition(&playCursor, &writeCursor))) return -1;
  if (play != nullptr) *play = static_cast<int>(playCursor);
  if (write != nullptr) *write = static_cast<int>(writeCursor);
  return 0;
}

int DsSetFrequency(SoundBuffer* buffer, int hz) {
  const DWORD value = hz > 0 ? static_cast<DWORD>(hz) : DSBFREQUENCY_ORIGINAL;
  return SUCCEEDED(BufferOf(buffer)->SetFrequency(value)) ? 0 : -1;
}

int DsSetPan(SoundBuffer* buffer, int pan) {
  return SUCCEEDED(BufferOf(buffer)->SetPan(pan)) ? 0 : -1;
}

// Sets the volume on the object only. DsDuplicate reads the volume field instead, so the field has
// to be updated by the caller; pan and frequency work the same way.
int DsSetVolume(SoundBuffer* buffer, int volume) {
  return SUCCEEDED(BufferOf(buffer)->SetVolume(volume)) ? 0 : -1;
}

// A silent looping buffer played for the life of the output.
void StartSilenceBuffer() {
  SoundBuffer& silence = gDirectSound.silenceBuffer;
  // 16-bit stereo at 44100 Hz: 4 bytes a frame and 176400 bytes a second.
  WAVEFORMATEX format = {WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};
  // DSBCAPS_GLOBALFOCUS keeps the buffer playing when another program has the focus. A failure
  // here is logged but does not fail the open.
  if (DsCreate(&silence, &format, SILENCE_BYTES, DSBCAPS_GLOBALFOCUS | DSBCAPS_STATIC) != 0) {
    LogWriteFormat("%s", TEXT_SILENCE_FAILED);
    return;
  }
  void* first = nullptr;
  void* second = nullptr;
  DWORD firstSize = 0, secondSize = 0;
  if (DsLock(&silence, 0, SILENCE_BYTES, &first, &firstSize, &second, &secondSize) != 0) {
    LogWriteFormat("%s", TEXT_SILENCE_LOCK_FAILED);
    DsRelease(&silence);
    // DsRelease leaves valid set. Without this reset, ReleaseObjects would later call Stop through
    // the null object.
    silence = {};
    return;
  }
  // New buffer memory is not promised to be silent, so both parts are zeroed; 0 is the rest level
  // of 16-bit samples.
  memset(first, 0, firstSize);
  if (second != nullptr) memset(second, 0, secondSize);
  DsUnlock(&silence, first, firstSize, second, secondSize);
  silence.loop = 1;
  DsPlay(&silence, 1);
}

// Opens in a fixed order: device object, Initialize, cooperative level, primary buffer, primary
// format, silent buffer. Failures up to the creation of the primary buffer end the open with -1;
// later ones are only logged.
int DsOpen() {
  DirectSoundState& o = gDirectSound;
  const int outputRate = Sound().output.outputRate;
  LogWrite(TEXT_START);
  LogWrite(TEXT_CREATE);
  void* object = nullptr;
  if (FAILED(SoundCreateInstance(CLSID_DirectSound, IID_IDirectSound, &object))) {
    LogWrite(TEXT_CREATE_FAILED);
    return -1;
  }
  o.directSound = static_cast<IDirectSound*>(object);
  LogWrite(TEXT_OK);
  LogWrite(TEXT_INIT);
  // An object made through COM must be initialized before other calls; null selects the default
  // device.
  HRESULT result = o.directSound->Initialize(nullptr);
  if (FAILED(result)) {
    LogWrite(TEXT_INIT_FAILED);
    LogWriteFormat(TEXT_ERROR_CODE, static_cast<unsigned>(result));
    return Fail();
  }
  LogWrite(TEXT_OK);
  // The primary buffer's format can be set only at priority level or above, so this must come
  // before SetFormat.
  if (FAILED(o.directSound->SetCooperativeLevel(GetDesktopWindow(), DSSCL_PRIORITY))) {
    LogWrite(TEXT_COOPERATIVE_FAILED);
    return Fail();
  }
  DSBUFFERDESC desc = {};
  desc.dwSize = sizeof(desc);
  // A primary buffer is described without size or format; both stay zero here, and the format is
  // set afterwards.
  desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
  if (FAILED(o.directSound->CreateSoundBuffer(&desc, &o.primaryBuffer, nullptr))) {
    o.primaryBuffer = nullptr;
    LogWrite(TEXT_PRIMARY_FAILED);
    return Fail();
  }
  DSCAPS caps = {};
  caps.dwSize = sizeof(caps);
  o.directSound->GetCaps(&caps);
  WAVEFORMATEX format = {};
  format.wFormatTag = WAVE_FORMAT_PCM;
  // Takes the lower of the device's maximum and the wanted rate: with a maximum of 48000 and
  // outputRate 44100 the primary buffer runs at 44100.
  format.nSamplesPerSec = caps.dwMaxSecondarySampleRate < static_cast<DWORD>(outputRate)
                              ? caps.dwMaxSecondarySampleRate
                              : static_cast<DWORD>(outputRate);
  format.nChannels = (caps.dwFlags & DSCAPS_PRIMARYSTEREO) != 0 ? 2 : 1;
  format.wBitsPerSample = (caps.dwFlags & DSCAPS_PRIMARY16BIT) != 0 ? 16 : 8;
  // 2 channels of 16 bits give 4 bytes a frame; 1 channel of 8 bits gives 1.
  format.nBlockAlign = static_cast<WORD>(format.nChannels * format.wBitsPerSample / 8);
  format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
  if (FAILED(o.primaryBuffer->SetFormat(&format))) LogWrite(TEXT_PRIMARY_FORMAT_FAILED);

  StartSilenceBuffer();
  LogDeviceReport(caps);
  return 0;
}

int DsIsOpen() {
  return gDirectSound.directSound != nullptr;
}

}  // namespace

// The designators must follow the order in which SoundOutputBackend declares its members.
const SoundOutputBackend DirectSoundBackend = {
    .open = DsOpen,
    .close = ReleaseObjects,
    .isOpen = DsIsOpen,
    .create = DsCreate,
    .duplicate = DsDuplicate,
    .release = DsRelease,
    .play = DsPlay,
    .stop = DsStop,
    .isPlaying = DsIsPlaying,
    .lock = DsLock,
    .unlock = DsUnlock,
    .setPosition = DsSetPosition,
    .getPosition = DsGetPosition,
    .setFrequency = DsSetFrequency,
    .setPan = DsSetPan,
    .setVolume = DsSetVolume,
};

// Points at static storage, so the address stays the same; after a close the struct is all zero.
SoundBuffer* DirectSoundSilenceBuffer(void) {
  return &gDirectSound.silenceBuffer;
}

}  // namespace mirel
