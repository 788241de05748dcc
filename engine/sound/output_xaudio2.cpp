// XAudio2 output: XAudio2 2.8 from XAudio2_8.dll, or 2.7/2.6 through COM with
// X3DAudio1_7.dll, and the SoundBuffer over a source voice.
//
// XAudio2 plays only what is submitted to a voice, so each SoundBuffer keeps
// its samples in a shared block and its voice callback submits pieces of it
// (at most 1/60 s each) as the voice asks for data. The play position follows
// the pieces that have finished. Positions and flags are shared with the
// callback thread under the voice lock; no voice call is made while holding
// it, as XAudio2 may wait for its own thread inside them.
#include <windows.h>
#include <xaudio2.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/core/format_text.h"
#include "engine/sound/channel_gains.h"
#include "engine/sound/output_backends.h"
#include "engine/sound/sound_state.h"

namespace mirel {

namespace {

// {5A508685-A254-4FBA-9B82-9A24B00306AF} and {DB05EA35-0329-4D4B-A53A-6DEAD03D3852}
const GUID kXAudio27Class = {0x5a508685, 0xa254, 0x4fba, {0x9b, 0x82, 0x9a, 0x24, 0xb0, 0x03, 0x06, 0xaf}};
const GUID kXAudio26Class = {0xdb05ea35, 0x0329, 0x4d4b, {0xa5, 0x3a, 0x6d, 0xea, 0xd0, 0x3d, 0x38, 0x52}};
// Both the 2.7 and the 2.6 class are asked for this one interface, so the rest of the code handles
// them through the same pointer type.
const GUID kXAudio27Interface = {0x8bcf1f58, 0x9fe7, 0x4583, {0x8a, 0xc6, 0xe2, 0xad, 0xc4, 0x65, 0xc8, 0xbb}};

constexpr UINT32 ANY_PROCESSOR = 0xFFFFFFFF;
// The ceiling given to each source voice at creation: a voice with a 22050 Hz format can be run at
// up to 44100 Hz.
constexpr float MAX_FREQUENCY_RATIO = 2.0f;
constexpr float SPEED_OF_SOUND = 343.5f;
// Sets the piece length, and with it how finely the play position moves: at 44100 Hz a full piece
// is 735 frames.
constexpr int PIECES_PER_SECOND = 60;

const char* const TEXT_START = "XAudio2 の初期化を行います\n";
const char* const TEXT_USE_28 = "XAudio2_8.dll を使用します\n";
const char* const TEXT_CREATE_28 = "XAudio2 インターフェースの取得と初期化を行います....  ";
const char* const TEXT_INIT_FAILED = "初期化に失敗しました\n";
const char* const TEXT_ERROR_CODE = "エラーコード %x";
const char* const TEXT_OK_28 = "成功 Ver2.8\n";
const char* const TEXT_MASTERING_FAILED = "XAudio2MasteringVoiceの作成に失敗しました\n";
const char* const TEXT_CREATE_27 = "XAudio2 インターフェースの取得を行います....  ";
const char* const TEXT_CREATE_27_FAILED = "XAudio2インターフェースの取得に失敗しました\n";
const char* const TEXT_OK_27 = "成功 Ver2.%d\n";
const char* const TEXT_INIT_27 = "引き続きインターフェースの初期化処理...  ";
const char* const TEXT_OK = "成功\n";
const char* const TEXT_X3DAUDIO = "X3DAudio.DLL の読み込み中... ";
const char* const TEXT_X3DAUDIO_FAILED = "失敗、X3DAudio、XAudio2は使用しません\n";
const wchar_t* const TEXT_DEVICE_NAME = L"デバイス名：%ls";
const char* const TEXT_CHANNELS = "チャンネル数:%d";
const char* const TEXT_BITS = "ビット精度:%dbit";
const char* const TEXT_RATE = "サンプリングレート:%dHz";

// The engine objects and entry points of the open output.
struct X3DAudioEntries {
  HRESULT(__cdecl* initialize)(UINT32 speakerChannelMask, float speedOfSound, BYTE* instance);
  void(__cdecl* calculate)(const BYTE* instance, const void* listener, const void* emitter, UINT32 flags,
                           void* settings);
};

struct XAudio2State {
  // Set before the mastering voice is made; if that fails, Fail puts it back to 0 with the rest of
  // the state.
  int version;             // 8, 7 or 6 while open
  IXAudio2* xaudio2;       // version 2.8
  IXAudio27* xaudio27;     // versions 2.7 and 2.6
  HMODULE xaudio2Library;  // XAudio2_8.dll
  HRESULT(WINAPI* XAudio2Create)(IXAudio2** object, UINT32 flags, UINT32 processor);
  FARPROC CreateAudioVolumeMeter;
  FARPROC CreateAudioReverb;
  X3DAudioEntries x3dAudio;
  HMODULE x3dAudioLibrary;  // X3DAudio1_7.dll (XAudio2 2.7 and 2.6)
  IXAudio2MasteringVoice* masteringVoice;
  BYTE x3dInstance[20];
  // Buffer positions and flags, shared with the voice callbacks.
  CRITICAL_SECTION voiceLock;
  // A critical section has no null value to test, so this flag tells ReleaseObjects whether there
  // is one to delete.
  int voiceLockCreated;
};
XAudio2State gXAudio2 = {};

// Leaves the slot null when the library has no such entry, so an entry must be tested before it is
// called.
template <typename T>
void TakeEntry(HMODULE library, T* slot, const char* name) {
  *slot = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

// The order matters: the mastering voice goes before its engine, the engine before the library
// holding its code, and the lock last because voice callbacks enter it. Source voices must already
// be destroyed, since a mastering voice cannot be destroyed while others send to it. The tests let
// it clean up a half-finished open too.
void ReleaseObjects() {
  XAudio2State& x = gXAudio2;
  if (x.masteringVoice != nullptr) x.masteringVoice->DestroyVoice();
  if (x.xaudio2 != nullptr) x.xaudio2->Release();
  if (x.xaudio27 != nullptr) x.xaudio27->Release();
  if (x.xaudio2Library != nullptr) FreeLibrary(x.xaudio2Library);
  if (x.x3dAudioLibrary != nullptr) FreeLibrary(x.x3dAudioLibrary);
  if (x.voiceLockCreated) DeleteCriticalSection(&x.voiceLock);
  x = {};
}

// Also takes back the indentation XOpen made, so it belongs only to failures after that LogIndent.
int Fail() {
  ReleaseObjects();
  LogUnindent();
  return -1;
}

// Expects XOpen to have loaded xaudio2Library. It releases nothing itself on failure; objects
// already stored in the state are left for Fail.
int OpenVersion28() {
  XAudio2State& o = gXAudio2;
  SoundOutputState& out = Sound().output;
  LogWrite(TEXT_USE_28);
  TakeEntry(o.xaudio2Library, &o.XAudio2Create, "XAudio2Create");
  TakeEntry(o.xaudio2Library, &o.CreateAudioVolumeMeter, "CreateAudioVolumeMeter");
  TakeEntry(o.xaudio2Library, &o.CreateAudioReverb, "CreateAudioReverb");
  TakeEntry(o.xaudio2Library, &o.x3dAudio.initialize, "X3DAudioInitialize");
  TakeEntry(o.xaudio2Library, &o.x3dAudio.calculate, "X3DAudioCalculate");
  LogWrite(TEXT_CREATE_28);
  // A missing entry point becomes an error code, so it takes the same logged failure path as a
  // failed creation.
  HRESULT result = o.XAudio2Create != nullptr ? o.XAudio2Create(&o.xaudio2, 0, ANY_PROCESSOR) : E_NOINTERFACE;
  if (FAILED(result)) {
    o.xaudio2 = nullptr;
    LogWrite(TEXT_INIT_FAILED);
    LogWriteFormat(TEXT_ERROR_CODE, static_cast<unsigned>(result));
    return -1;
  }
  LogWrite(TEXT_OK_28);
  o.version = 8;
  result = o.xaudio2->CreateMasteringVoice(&o.masteringVoice, XAUDIO2_DEFAULT_CHANNELS, out.outputRate, 0, nullptr,
                                           nullptr, AudioCategory_GameEffects);
  if (FAILED(result)) {
    o.masteringVoice = nullptr;
    LogWrite(TEXT_MASTERING_FAILED);
    return -1;
  }
  DWORD mask = 0;
  o.masteringVoice->GetChannelMask(&mask);
  out.channelMask = mask;
  out.channelCount = 0;
  // Each round clears the lowest set bit, so the loop runs once per speaker: mask 0x3 gives 2
  // channels, 0x3F gives 6.
  for (DWORD bits = mask; bits != 0; bits &= bits - 1) out.channelCount++;
  return 0;
}

// Tries 2.7 and then 2.6 through COM. Unlike 2.8, these versions need a separate Initialize and
// have X3DAudio in its own library, without which the open fails.
int OpenVersion27() {
  XAudio2State& o = gXAudio2;
  SoundOutputState& out = Sound().output;
  LogWrite(TEXT_CREATE_27);
  int minor = 7;
  void* object = nullptr;
  if (FAILED(SoundCreateInstance(kXAudio27Class, kXAudio27Interface, &object))) {
    minor = 6;
    object = nullptr;
    if (FAILED(SoundCreateInstance(kXAudio26Class, kXAudio27Interface, &object))) {
      LogWrite(TEXT_CREATE_27_FAILED);
      return -1;
    }
  }
  // Stored before anything else can fail, so that Fail releases the object on the later error
  // paths.
  o.xaudio27 = static_cast<IXAudio27*>(object);
  char line[64];
  FormatText(line, sizeof(line), TEXT_OK_27, minor);
  LogWrite(line);
  LogWrite(TEXT_INIT_27);
  HRESULT result = o.xaudio27->Initialize(0, static_cast<XAUDIO2_PROCESSOR>(ANY_PROCESSOR));
  if (FAILED(result)) {
    LogWrite(TEXT_INIT_FAILED);
    LogWriteFormat(TEXT_ERROR_CODE, static_cast<unsigned>(result));
    return -1;
  }
  LogWrite(TEXT_OK);
  LogWrite(TEXT_X3DAUDIO);
  o.x3dAudioLibrary = LoadLibraryA("X3DAudio1_7.dll");
  if (o.x3dAudioLibrary == nullptr) {
    LogWrite(TEXT_X3DAUDIO_FAILED);
    return -1;
  }
  LogWrite(TEXT_OK);
  TakeEntry(o.x3dAudioLibrary, &o.x3dAudio.initialize, "X3DAudioInitialize");
  TakeEntry(o.x3dAudioLibrary, &o.x3dAudio.calculate, "X3DAudioCalculate");
  o.version = minor;
  result = o.xaudio27->CreateMasteringVoice(&o.masteringVoice, XAUDIO2_DEFAULT_CHANNELS, out.outputRate, 0, 0, nullptr);
  if (FAILED(result)) {
    o.masteringVoice = nullptr;
    LogWrite(TEXT_MASTERING_FAILED);
    return -1;
  }
  XAUDIO2_DEVICE_DETAILS details = {};
  // Missing device details do not fail the open; the channel mask and count then keep their former
  // values.
  if (SUCCEEDED(o.xaudio27->GetDeviceDetails(0, &details))) {
    const WAVEFORMATEX& format = details.OutputFormat.Format;
    LogIndent();
    LogWriteFormatWide(TEXT_DEVICE_NAME, details.DisplayName);
    LogWriteFormat(TEXT_CHANNELS, format.nChannels);
    LogWriteFormat(TEXT_BITS, format.wBitsPerSample);
    LogWriteFormat(TEXT_RATE, static_cast<int>(format.nSamplesPerSec));
    LogUnindent();
    out.channelMask = details.OutputFormat.dwChannelMask;
    out.channelCount = format.nChannels;
  }
  return 0;
}

// ---- SoundBuffer over a source voice ----

// A piece's context: the change number it belongs to and the frame it ends at.
void* PieceContext(uint32_t generation, int endFrame) {
  return reinterpret_cast<void*>((static_cast<uintptr_t>(generation) << 32) | static_cast<uint32_t>(endFrame));
}

// Holds the voice lock for one scope. XPlay, XStop and XSetPosition use an inner block so that the
// lock is left before their voice call. The lock exists only between XOpen and ReleaseObjects.
class VoiceLockGuard {
 public:
  VoiceLockGuard() { EnterCriticalSection(&gXAudio2.voiceLock); }
  ~VoiceLockGuard() { LeaveCriticalSection(&gXAudio2.voiceLock); }
  VoiceLockGuard(const VoiceLockGuard&) = delete;
  VoiceLockGuard& operator=(const VoiceLockGuard&) = delete;
};

// A buffer's own record (its backendData): the voice callback and the play
// state it shares with the voice's thread.
class VoiceRecord : public IXAudio2VoiceCallback {
 public:
  // Keeps the address of the SoundBuffer, so that struct must not be moved or copied elsewhere
  // while the voice exists.
  explicit VoiceRecord(SoundBuffer* owner) : buffer(owner) {}
  virtual ~VoiceRecord() = default;

  // XAudio2 calls this on its own thread before each processing pass, with the bytes it needs to
  // avoid running dry. At 4 bytes a frame and 44100 Hz, a need of 4000 bytes is met by a piece of
  // 735 frames (2940 bytes) and one of 265 (1060 bytes).
  void STDMETHODCALLTYPE OnVoiceProcessingPassStart(UINT32 bytesRequired) override {
    VoiceLockGuard lock;
    const SoundBuffer* b = buffer;
    // While XSetPosition is flushing, nothing may be queued, or the flush would drop pieces of the
    // new position as well.
    if (!b->valid || !playing || flushing || samples == nullptr) return;
    const int blockAlign = b->format.nBlockAlign;
    int pieceFrames = static_cast<int>(b->format.nSamplesPerSec) / PIECES_PER_SECOND;
    // A rate below 60 Hz would give 0 frames, and the loop would submit empty pieces without ever
    // advancing.
    if (pieceFrames < 1) pieceFrames = 1;
    int64_t queued = 0;
    for (;;) {
      if (submitPosition >= b->length) {
        // The length test keeps an empty looping buffer from wrapping to 0 forever.
        if (b->loop && b->length > 0) {
          submitPosition = 0;
        } else {
          // Pieces still queued are yet to be heard; in that case OnBufferEnd marks the end when
          // the last one finishes.
          if (queuedPieces == 0) MarkEnded();
          return;
        }
      }
      if (queued >= bytesRequired) return;
      int frames = b->length - submitPosition;
      if (frames > pieceFrames) frames = pieceFrames;
      // Rounds up to whole frames: 1001 bytes at a block align of 4 ask for 251 frames.
      const int64_t wanted = (static_cast<int64_t>(bytesRequired) - queued + blockAlign - 1) / blockAlign;
      if (wanted < frames) frames = static_cast<int>(wanted);
      XAUDIO2_BUFFER piece = {};
      piece.AudioBytes = static_cast<UINT32>(frames * blockAlign);
      // XAudio2 reads the samples from this memory while playing and makes no copy, so the block
      // must outlive the voice's use of it.
      piece.pAudioData = samples->data + static_cast<size_t>(submitPosition) * blockAlign;
      piece.pContext = PieceContext(generation, submitPosition + frames);
      // On failure submitPosition has not moved, so the next pass tries the same piece again.
      if (FAILED(static_cast<IXAudio2SourceVoice*>(b->object)->SubmitSourceBuffer(&piece, nullptr))) return;
      queuedPieces++;
      submitPosition += frames;
      queued += piece.AudioBytes;
    }
  }
  void STDMETHODCALLTYPE OnVoiceProcessingPassEnd() override {}
  void STDMETHODCALLTYPE OnStreamEnd() override {}
  void STDMETHODCALLTYPE OnBufferStart(void*) override {}
  void STDMETHODCALLTYPE OnBufferEnd(void* context) override {
    VoiceLockGuard lock;
    const SoundBuffer* b = buffer;
    const uintptr_t value = reinterpret_cast<uintptr_t>(context);
    if (static_cast<uint32_t>(value >> 32) != generation || b->length <= 0) return;
    // A piece that ends the data reports the length itself, which wraps to 0: with 44100 frames,
    // 735 stays 735 and 44100 becomes 0.
    playPosition = static_cast<int>(value & 0x7FFFFFFF) % b->length;
    if (queuedPieces > 0) queuedPieces--;
    // The end needs all data submitted and no piece outstanding. A stopped buffer is left alone so
    // that it keeps its position.
    if (queuedPieces == 0 && !b->loop && submitPosition >= b->length && playing) MarkEnded();
  }
  void STDMETHODCALLTYPE OnLoopEnd(void*) override {}
  void STDMETHODCALLTYPE OnVoiceError(void*, HRESULT) override {}

  // The data has been played to its end: the buffer stops by itself, and a
  // later play without a position starts from the beginning.
  void MarkEnded() {
    // Called with the voice lock held. The voice itself is not stopped: its passes go on and
    // return early until XPlay sets playing again.
    playing = 0;
    playPosition = 0;
    submitPosition = 0;
  }

  SoundBuffer* buffer;
  SoundSampleBlock* samples = nullptr;
  volatile LONG playing = 0;
  int playPosition = 0;    // sample frames
  int submitPosition = 0;  // sample frames
  // Pieces queued since the last position change, and the number of that
  // change (pieces of older ones are ignored when they end).
  int queuedPieces = 0;
  uint32_t generation = 0;
  int flushing = 0;
};

VoiceRecord* RecordOf(const SoundBuffer* buffer) {
  return static_cast<VoiceRecord*>(buffer->backendData);
}

IXAudio2SourceVoice* VoiceOf(const SoundBuffer* buffer) {
  return static_cast<IXAudio2SourceVoice*>(buffer->object);
}

// Header and samples share one allocation, so a single MemFree releases both. The 16 extra bytes
// leave room to move the data up to the boundary. The caller starts with the one reference.
SoundSampleBlock* NewSampleBlock(int bytes) {
  constexpr size_t ALIGNMENT = 16;
  uint8_t* memory = static_cast<uint8_t*>(MEM_ALLOC_ZERO(sizeof(SoundSampleBlock) + ALIGNMENT + bytes));
  if (memory == nullptr) return nullptr;
  auto* block = reinterpret_cast<SoundSampleBlock*>(memory);
  uintptr_t data = reinterpret_cast<uintptr_t>(memory + sizeof(SoundSampleBlock));
  // Rounds up to a multiple of 16: 0x1018 becomes 0x1020, and an address already on the boundary
  // stays.
  data = (data + ALIGNMENT - 1) & ~(ALIGNMENT - 1);
  block->data = reinterpret_cast<uint8_t*>(data);
  block->size = bytes;
  block->references = 1;
  return block;
}

void ReleaseSampleBlock(SoundSampleBlock* block) {
  // The decrement is atomic and its result is tested directly, so exactly one release sees 0 and
  // frees the block.
  if (block != nullptr && InterlockedDecrement(&block->references) == 0) MemFree(block);
}

// The record must already be in backendData, because it is given to the voice as its callback.
// Whichever engine pointer is set decides the version used.
HRESULT CreateVoice(SoundBuffer* buffer) {
  const XAudio2State& x = gXAudio2;
  IXAudio2SourceVoice* voice = nullptr;
  HRESULT result = E_FAIL;
  WAVEFORMATEX format = buffer->format;
  format.cbSize = 0;
  VoiceRecord* callback = RecordOf(buffer);
  if (x.xaudio2 != nullptr) {
    result = x.xaudio2->CreateSourceVoice(&voice, &format, 0, MAX_FREQUENCY_RATIO, callback, nullptr, nullptr);
  } else if (x.xaudio27 != nullptr) {
    result = x.xaudio27->CreateSourceVoice(&voice, &format, 0, MAX_FREQUENCY_RATIO, callback, nullptr, nullptr);
  }
  // A null object tells ReleaseParts that there is no voice to destroy.
  buffer->object = SUCCEEDED(result) ? voice : nullptr;
  return result;
}

// Also releases a buffer whose voice could not be made. It must not be called with the voice lock
// held: DestroyVoice waits for callbacks, which may themselves be waiting for that lock.
void ReleaseParts(SoundBuffer* buffer) {
  // DestroyVoice waits for the voice's last callback, so the record can go after it.
  if (buffer->object != nullptr) VoiceOf(buffer)->DestroyVoice();
  buffer->object = nullptr;
  VoiceRecord* record = RecordOf(buffer);
  if (record == nullptr) return;
  ReleaseSampleBlock(record->samples);
  // The record was built by placement new in MEM_ALLOC memory, so its destructor is run by hand
  // before the memory is freed.
  record->~VoiceRecord();
  MemFree(record);
  buffer->backendData = nullptr;
}

// Gives the buffer its record, holding one reference to `samples`, and its
// voice; on failure releases all of it, the reference included.
int AttachVoice(SoundBuffer* buffer, SoundSampleBlock* samples) {
  void* memory = MEM_ALLOC(sizeof(VoiceRecord));
  if (memory == nullptr) {
    ReleaseSampleBlock(samples);
    return -1;
  }
  VoiceRecord* record = new (memory) VoiceRecord(buffer);
  record->samples = samples;
  // Has to be set before CreateVoice, which reads the record from here.
  buffer->backendData = record;
  if (FAILED(CreateVoice(buffer))) {
    ReleaseParts(buffer);
    return -1;
  }
  return 0;
}

// Gives the first channel the left gain, the second the right, and further ones the mean: gains
// 1.0 and 0.5 give 0.75 from the third on.
int ApplyGains(SoundBuffer* buffer, int volume, int pan) {
  const ChannelGains gains = ChannelGainsFor(volume, pan);
  const int channels = buffer->format.nChannels;
  float levels[XAUDIO2_MAX_AUDIO_CHANNELS];
  // Checked before levels is filled, as the array has room for XAUDIO2_MAX_AUDIO_CHANNELS entries
  // only.
  if (channels < 1 || channels > XAUDIO2_MAX_AUDIO_CHANNELS) return -1;
  levels[0] = gains.left;
  for (int i = 1; i < channels; ++i) levels[i] = i == 1 ? gains.right : (gains.left + gains.right) / 2;
  return SUCCEEDED(VoiceOf(buffer)->SetChannelVolumes(channels, levels)) ? 0 : -1;
}

int XCreate(SoundBuffer* buffer, const WAVEFORMATEX* format, int bytes, DWORD) {
  memset(buffer, 0, sizeof(*buffer));
  buffer->format = *format;
  SoundSampleBlock* samples = NewSampleBlock(bytes);
  if (samples == nullptr) return -1;
  // AttachVoice has already dropped the sample reference when it fails, so releasing it here would
  // free the block twice.
  if (AttachVoice(buffer, samples) != 0) return -1;
  buffer->length = bytes / format->nBlockAlign;
  buffer->frequency = -1;
  buffer->valid = 1;
  return 0;
}

// The duplicate shares the sample block, so data written through either buffer is heard in both.
// It starts stopped at frame 0, whatever the source is doing.
int XDuplicate(SoundBuffer* buffer, const SoundBuffer* source) {
  memset(buffer, 0, sizeof(*buffer));
  buffer->format = source->format;
  buffer->length = source->length;
  SoundSampleBlock* samples = RecordOf(source)->samples;
  // Taken before AttachVoice, which owns this reference from then on and gives it back on failure.
  InterlockedIncrement(&samples->references);
  if (AttachVoice(buffer, samples) != 0) return -1;
  buffer->valid = 1;
  buffer->volume = source->volume;
  buffer->pan = source->pan;
  buffer->frequency = source->frequency;
  ApplyGains(buffer, buffer->volume, buffer->pan);
  // A new voice already runs at ratio 1, so only an explicit rate is set: 22050 over a 44100 Hz
  // format gives 0.5.
  if (buffer->frequency > 0) {
    VoiceOf(buffer)->SetFrequencyRatio(static_cast<float>(buffer->frequency) / buffer->format.nSamplesPerSec);
  }
  return 0;
}

// Marks the buffer as playing before the voice starts, so the first pass already submits data. The
// positions are untouched: after XStop playback resumes where it was.
int XPlay(SoundBuffer* buffer, int loop) {
  {
    VoiceLockGuard lock;
    buffer->loop = loop;
    RecordOf(buffer)->playing = 1;
  }
  return SUCCEEDED(VoiceOf(buffer)->Start(0, XAUDIO2_COMMIT_NOW)) ? 0 : -1;
}

// Pieces already queued stay with the voice and the positions are kept, so this acts as a pause.
int XStop(SoundBuffer* buffer) {
  {
    VoiceLockGuard lock;
    RecordOf(buffer)->playing = 0;
  }
  return SUCCEEDED(VoiceOf(buffer)->Stop(0, XAUDIO2_COMMIT_NOW)) ? 0 : -1;
}

int XIsPlaying(SoundBuffer* buffer) {
  return RecordOf(buffer)->playing ? 1 : 0;
}

// Hands out pointers straight into the shared block, split like a ring: of 1000 bytes, offset 800
// with size 300 gives 200 bytes at the end and 100 at the start.
int XLock(SoundBuffer* buffer, int offset, int size, void** first, DWORD* firstSize, void** second, DWORD* secondSize) {
  const SoundSampleBlock* samples = RecordOf(buffer)->samples;
  const int total = samples->size;
  if (offset < 0 || offset >= total || size < 0 || size > total) return -1;
  // Compares with total - offset instead of adding offset and size, which could overflow an int.
  const int firstPart = size < total - offset ? size : total - offset;
  *first = samples->data + offset;
  *firstSize = static_cast<DWORD>(firstPart);
  if (second != nullptr) *second = firstPart < size ? samples->data : nullptr;
  if (secondSize != nullptr) *secondSize = static_cast<DWORD>(size - firstPart);
  return 0;
}

int XUnlock(SoundBuffer*, void*, DWORD, void*, DWORD) {
  return 0;
}

// Moves to a whole frame, clamped to 0 and the length: byte 1003 at a block align of 4 becomes
// frame 250. The new generation makes OnBufferEnd ignore pieces queued for the old position.
int XSetPosition(SoundBuffer* buffer, int bytes) {
  VoiceRecord* record = RecordOf(buffer);
  int frame = bytes / buffer->format.nBlockAlign;
  if (frame < 0) frame = 0;
  if (frame > buffer->length) frame = buffer->length;
  {
    VoiceLockGuard lock;
    record->generation++;
    record->flushing = 1;
    record->queuedPieces = 0;
    record->playPosition = frame;
    record->submitPosition = frame;
  }
  HRESULT result = VoiceOf(buffer)->FlushSourceBuffers();
  {
    VoiceLockGuard lock;
    // Cleared even when the flush failed, since otherwise the callback would never submit again.
    record->flushing = 0;
  }
  return SUCCEEDED(result) ? 0 : -1;
}

// Reports one value for both cursors, in bytes. It moves only when a piece finishes, so it
// advances in steps of up to 1/60 s.
int XGetPosition(SoundBuffer* buffer, int* play, int* write) {
  int bytes;
  {
    VoiceLockGuard lock;
    bytes = RecordOf(buffer)->playPosition * buffer->format.nBlockAlign;
  }
  if (play != nullptr) *play = bytes;
  if (write != nullptr) *write = bytes;
  return 0;
}

int XSetFrequency(SoundBuffer* buffer, int hz) {
  const float ratio = hz > 0 ? static_cast<float>(hz) / buffer->format.nSamplesPerSec : 1.0f;
  return SUCCEEDED(VoiceOf(buffer)->SetFrequencyRatio(ratio)) ? 0 : -1;
}

// Gains combine volume and pan, so the other half comes from the buffer's field. Neither setter
// stores its new value there; XSetVolume works the same way.
int XSetPan(SoundBuffer* buffer, int pan) {
  return ApplyGains(buffer, buffer->volume, pan);
}

int XSetVolume(SoundBuffer* buffer, int volume) {
  return ApplyGains(buffer, volume, buffer->pan);
}

int XOpen() {
  XAudio2State& o = gXAudio2;
  const SoundOutputState& out = Sound().output;
  LogWrite(TEXT_START);
  LogIndent();
  // Created before any voice can exist, since the callbacks enter it without a test.
  InitializeCriticalSection(&o.voiceLock);
  o.voiceLockCreated = 1;
  o.xaudio2Library = LoadLibraryA("XAudio2_8.dll");
  // Versions 2.7 and 2.6 are tried only when the 2.8 library cannot be loaded; a 2.8 failure after
  // loading ends the open.
  const int opened = o.xaudio2Library != nullptr ? OpenVersion28() : OpenVersion27();
  if (opened != 0) return Fail();
  // The reverb presets and the 3D listener serve 3D sounds only, which this
  // engine does not make; X3DAudio is still set up for the speaker layout.
  if (o.x3dAudio.initialize != nullptr) o.x3dAudio.initialize(out.channelMask, SPEED_OF_SOUND, o.x3dInstance);
  return 0;
}

int XIsOpen() {
  return gXAudio2.xaudio2 != nullptr || gXAudio2.xaudio27 != nullptr;
}

}  // namespace

const SoundOutputBackend XAudio2Backend = {
    .open = XOpen,
    .close = ReleaseObjects,
    .isOpen = XIsOpen,
    .create = XCreate,
    .duplicate = XDuplicate,
    .release = ReleaseParts,
    .play = XPlay,
    .stop = XStop,
    .isPlaying = XIsPlaying,
    .lock = XLock,
    .unlock = XUnlock,
    .setPosition = XSetPosition,
    .getPosition = XGetPosition,
    .setFrequency = XSetFrequency,
    .setPan = XSetPan,
    .setVolume = XSetVolume,
};

int XAudio2Version(void) {
  return gXAudio2.version;
}

const SoundSampleBlock* XAudio2SamplesOf(const SoundBuffer* buffer) {
  // The back-end is checked before the cast, because backendData of another back-end's buffer is
  // not a VoiceRecord. The caller gets no reference of its own, so the pointer is good only while
  // a buffer holds the block.
  if (Sound().output.backend != SOUND_BACKEND_XAUDIO2 || buffer == nullptr || buffer->backendData == nullptr)
    return nullptr;
  return RecordOf(buffer)->samples;
}

}  // namespace mirel
