// LoadSoundHandle: from a file, through the file layer, to a memory sound
// (the whole PCM in up to 10 buffers) or, for long sounds and sounds whose
// buffers cannot be made, a stream sound decoding the file image as it plays.
#include <windows.h>
#include <dsound.h>

#include <cstring>
#include <string>

#include "engine/core/game_text_doors.h"
#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "include/mirel.h"
#include "engine/file/async_loading.h"
#include "engine/file/file_layer.h"
#include "engine/file/path_resolve.h"
#include "engine/file/streams.h"
#include "engine/sound/decoder.h"
#include "engine/sound/sound_handles.h"
#include "engine/sound/sound_reload.h"
#include "engine/sound/sound_state.h"

namespace mirel {

namespace {

const char* const TEXT_OPEN_FAILED = "右記のファイルのオープンに失敗しました：%s";
const char* const TEXT_FILE_MEMORY_FAILED = "右記のファイルのロードに必要なメモリの確保に失敗しました：%s";
const char* const TEXT_PCM_FAILED = "音声ファイルのＰＣＭへの変換に失敗しました";
const char* const TEXT_PCM_MEMORY_FAILED = "音声ファイルを格納するメモリ領域の確保に失敗しました";
const char* const TEXT_BUFFER_FAILED = "DirectSoundBuffer の作成に失敗しました\n";
const char* const TEXT_COUNT_MEMORY_FAILED = "サウンドデータの参照数を保存するメモリ領域の確保に失敗しました";
const char* const TEXT_LOCK_FAILED = "サウンドデータの転送に失敗しました_1";
const char* const TEXT_UNLOCK_FAILED = "サウンドデータの転送に失敗しました_2";
const char* const TEXT_LOAD_FAILED_READ = "右記の音声ファイルのロードに失敗しました_1：%s";
const char* const TEXT_LOAD_FAILED = "右記の音声ファイルのロードに失敗しました_2：%s";
const char* const TEXT_IMAGE_STREAM_FAILED = "ＷＡＶファイルのストリームイメージハンドルの作成に失敗しました \n";
const char* const TEXT_IMAGE_SETUP_FAILED = "ＷＡＶファイルのストリームイメージのセットアップに失敗しました \n";

constexpr DWORD MEMORY_BUFFER_FLAGS =
    DSBCAPS_GLOBALFOCUS | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY | DSBCAPS_STATIC;
constexpr DWORD MEMORY_BUFFER_FLAGS_REDUCED = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_STATIC;

// The whole file through the file layer (so archives serve it too).
// `quiet`: failures are the caller's to log.
uint8_t* ReadFileWhole(const char* path, int* size, bool quiet = false) {
  FileHandle file = FileFunctions().Open(path, 0, 1, 0);
  if (file == 0) {
    if (!quiet) LogWriteFormat(TEXT_OPEN_FAILED, path);
    return nullptr;
  }
  void* stream = FileStreamValue(file);
  FileStreamOps.SetPosition(stream, 0, FILE_SEEK_END);
  const int total = FileStreamOps.GetPosition(stream);
  FileStreamOps.SetPosition(stream, 0, FILE_SEEK_START);
  uint8_t* data = total >= 0 ? static_cast<uint8_t*>(MEM_ALLOC(total > 0 ? total : 1)) : nullptr;
  if (data == nullptr) {
    if (!quiet) LogWriteFormat(TEXT_FILE_MEMORY_FAILED, path);
    FileStreamOps.Release(stream);
    return nullptr;
  }
  const size_t read = total > 0 ? FileStreamOps.ReadBlocks(data, 1, static_cast<size_t>(total), stream) : 0;
  FileStreamOps.Release(stream);
  if (read != static_cast<size_t>(total)) {
    MemFree(data);
    return nullptr;
  }
  *size = total;
  return data;
}

void ReleaseMemoryBuffers(SoundHandleRecord* record, int count) {
  for (int i = 0; i < count; ++i) SoundBufferRelease(&record->buffers[i]);
  record->bufferCount = 0;
}

// Copies the PCM into each buffer (duplicates may share one block: the copy
// is then the same bytes again).
int TransferPcm(SoundHandleRecord* record) {
  for (int i = 0; i < record->bufferCount; ++i) {
    void* first = nullptr;
    void* second = nullptr;
    DWORD firstSize = 0, secondSize = 0;
    SoundBuffer* buffer = &record->buffers[i];
    if (SoundBufferLock(buffer, 0, record->pcmSize, &first, &firstSize, &second, &secondSize) != 0) {
      LogWriteFormat("%s", TEXT_LOCK_FAILED);
      return -1;
    }
    memcpy(first, record->pcm, firstSize);
    if (second != nullptr) memcpy(second, record->pcm + firstSize, secondSize);
    if (SoundBufferUnlock(buffer, first, firstSize, second, secondSize) != 0) {
      LogWriteFormat("%s", TEXT_UNLOCK_FAILED);
      return -1;
    }
  }
  return 0;
}

// 0: a memory sound that owns `pcm`; 1: its buffers cannot be made (stream it
// instead); -1: failed. Except with 0 the caller keeps `pcm`.
int MakeMemorySound(SoundHandleRecord* record, const WAVEFORMATEX& format, uint8_t* pcm, int size, int bufferCount) {
  if (bufferCount > SOUND_BUFFER_MAX) bufferCount = SOUND_BUFFER_MAX;
  if (bufferCount < 1) bufferCount = 1;
  if (SoundBufferCreate(&record->buffers[0], &format, size, MEMORY_BUFFER_FLAGS) != 0 &&
      SoundBufferCreate(&record->buffers[0], &format, size, MEMORY_BUFFER_FLAGS_REDUCED) != 0) {
    LogWrite(TEXT_BUFFER_FAILED);
    return 1;
  }
  int made = 1;
  while (made < bufferCount && SoundBufferDuplicate(&record->buffers[made], &record->buffers[0]) == 0) made++;
  record->bufferCount = made;
  record->format = format;
  record->pcm = pcm;
  record->pcmSize = size;
  record->pcmReferences = static_cast<int*>(MEM_ALLOC(sizeof(int)));
  if (record->pcmReferences == nullptr) LogWriteFormat("%s", TEXT_COUNT_MEMORY_FAILED);
  // A silent output keeps no samples: there is nothing to copy into.
  if (record->pcmReferences == nullptr || (!SoundOutputSilent() && TransferPcm(record) != 0)) {
    ReleaseMemoryBuffers(record, made);
    MemFree(record->pcmReferences);
    record->pcmReferences = nullptr;
    record->pcm = nullptr;
    record->pcmSize = 0;
    return -1;
  }
  *record->pcmReferences = 1;
  record->kind = SOUND_KIND_MEMORY;
  record->currentBuffer = 0;
  return 0;
}

// The file image decoded to PCM; logs why when it cannot. Safe on a loading
// thread: it touches no handle and no output device.
// `quiet`: failures are the caller's to log.
int DecodeToPcm(const SoundLoadConfig& settings, const uint8_t* image, int size, uint8_t** pcm, int* pcmSize,
                WAVEFORMATEX* format, bool quiet = false) {
  MemoryStream* stream = MemoryStreamOpen(image, size);
  if (stream == nullptr) return quiet ? -1 : LogWriteFormat("%s", TEXT_PCM_FAILED);
  SoundDecoder decoder;
  if (OpenSoundDecoder(&decoder, &MemoryStreamOps, stream, settings.skipFlags, settings.oggWidth,
                       settings.oggVariant) != 0) {
    MemoryStreamOps.Release(stream);
    return quiet ? -1 : LogWriteFormat("%s", TEXT_PCM_FAILED);
  }
  const int decoded = DecodeWholeSound(&decoder, pcm, pcmSize, format);
  CloseSoundDecoder(&decoder);
  MemoryStreamOps.Release(stream);
  if (decoded != 0) return quiet ? -1 : LogWriteFormat("%s", TEXT_PCM_MEMORY_FAILED);
  return 0;
}

// A stream sound from a whole file image (entry type 2), then primed.
int AddStreamSoundFromImage(const SoundLoadConfig* settings, const void* image, int size, int handle, int shareHandle) {
  MemoryStream* stream = MemoryStreamOpen(image, size);
  if (stream == nullptr) return LogWrite(TEXT_IMAGE_STREAM_FAILED);
  int releasable = 1;
  if (AddStreamSound(settings, &MemoryStreamOps, stream, 0, handle, STREAM_ENTRY_IMAGE, &releasable, shareHandle) !=
      0) {
    MemoryStreamOps.Release(stream);
    return LogWrite(TEXT_IMAGE_SETUP_FAILED);
  }
  if (releasable) MemoryStreamOps.Release(stream);
  StartStreamSound(handle);
  return 0;
}

// The decoded sound into the handle: a memory sound that takes `*pcm` (then
// set to null), or a stream sound over the file image.
int AttachSound(const SoundLoadConfig& settings, int handle, const uint8_t* image, int size, uint8_t** pcm, int pcmSize,
                const WAVEFORMATEX& format, int bufferCount, int shareHandle) {
  SoundHandleRecord* record = SoundRecordOf(handle);
  if (record == nullptr || format.nAvgBytesPerSec == 0 || format.nBlockAlign == 0) return -1;
  if (pcmSize / static_cast<int>(format.nAvgBytesPerSec) <= SOUND_MEMORY_MAX_SECONDS) {
    const int made = MakeMemorySound(record, format, *pcm, pcmSize, bufferCount);
    if (made == 0) *pcm = nullptr;
    if (made <= 0) return made;
  }
  return AddStreamSoundFromImage(&settings, image, size, handle, shareHandle);
}

// ---- Queued loads: reading and decoding on a loading thread, the buffers on the main thread ----

struct SoundFinishCall {
  MainThreadCall call;
  SoundLoadConfig settings;
  int handle;
  const char* fullPath;
  int bufferCount, shareHandle;
  int failure;  // 0 none, 1 the file could not be read, 2 it could not be decoded
  const uint8_t* image;
  int size;
  uint8_t* pcm;
  int pcmSize;
  WAVEFORMATEX format;
};

int FinishSoundLoad(MainThreadCall* call) {
  auto* c = reinterpret_cast<SoundFinishCall*>(call);
  HandleAsyncEnd(c->handle);
  int result = -1;
  if (c->failure == 0) {
    result = AttachSound(c->settings, c->handle, c->image, c->size, &c->pcm, c->pcmSize, c->format, c->bufferCount,
                         c->shareHandle);
  }
  if (result != 0) {
    LogWriteFormat(c->failure == 1 ? TEXT_LOAD_FAILED_READ : TEXT_LOAD_FAILED, c->fullPath);
    HandleRelease(c->handle);
  } else {
    NoteSoundSource(c->handle, c->fullPath, c->bufferCount, c->settings);
  }
  return result;
}

void RunSoundLoad(AsyncRequest* request) {
  ParamCursor in = AsyncRequestCursor(request);
  SoundFinishCall c = {};
  c.call.function = FinishSoundLoad;
  int bytes = 0;
  const void* settings = UnpackParam(&in, PARAM_BLOCK, &bytes);
  if (settings != nullptr && bytes == sizeof(c.settings)) std::memcpy(&c.settings, settings, sizeof(c.settings));
  c.handle = UnpackInt(&in);
  c.fullPath = UnpackText(&in);
  c.bufferCount = UnpackInt(&in);
  c.shareHandle = UnpackInt(&in);
  uint8_t* image = in.failed ? nullptr : ReadFileWhole(c.fullPath, &c.size);
  if (image == nullptr) {
    c.failure = 1;
  } else if (DecodeToPcm(c.settings, image, c.size, &c.pcm, &c.pcmSize, &c.format) != 0) {
    c.failure = 2;
  }
  c.image = image;
  CallOnMainThread(&c.call);
  MemFree(c.pcm);
  MemFree(image);
}

}  // namespace

int ReloadSoundIntoHandle(int handle, const char* fullPath, int bufferCount, const SoundLoadConfig& settings) {
  int size = 0;
  uint8_t* image = ReadFileWhole(fullPath, &size, true);
  if (image == nullptr) return -1;
  uint8_t* pcm = nullptr;
  int pcmSize = 0;
  WAVEFORMATEX format = {};
  if (DecodeToPcm(settings, image, size, &pcm, &pcmSize, &format, true) != 0 || format.nAvgBytesPerSec == 0 ||
      format.nBlockAlign == 0) {
    MemFree(pcm);
    MemFree(image);
    return -1;
  }
  // What the game set on the handle outlives its data.
  const SoundHandleRecord* old = SoundRecordOf(handle);
  const int volume = GetSoundHandleVolume(handle), pan = GetSoundHandlePan(handle), frequency = old->frequency;
  const int loopSample = old->kind == SOUND_KIND_STREAM && old->stream.entryCount == 1 &&
                                 old->stream.entries[0].loopCount == STREAM_LOOP_FOREVER
                             ? old->stream.entries[0].loopStartSample
                             : -1;
  StopSoundHandle(handle);
  HandleRelease(handle);
  // The same handle value, so the game's value names the new sound.
  int result = HandleCreate(HANDLE_KIND_SOUND, handle) == handle ? 0 : -2;
  if (result == 0 && AttachSound(settings, handle, image, size, &pcm, pcmSize, format, bufferCount, -1) != 0) {
    HandleRelease(handle);
    result = -2;
  }
  MemFree(pcm);
  MemFree(image);
  if (result != 0) return result;
  SetSoundHandleVolume(volume, handle);
  SetSoundHandlePan(pan, handle);
  SetSoundHandleFrequency(frequency, handle);
  if (loopSample >= 0 && loopSample < SoundLength(SoundRecordOf(handle))) SetSoundLoopSample(loopSample, handle);
  return 0;
}

}  // namespace mirel

using namespace mirel;

int LoadSoundHandle(const char* path, int bufferCount, int shareHandle) {
  std::string enginePath;
  path = GamePathToEngine(path, &enginePath);
  if (path == nullptr) return -1;
  // A path past the system's limit is refused (logged), never cut and opened.
  char fullPath[FILE_PATH_MAX];
  if (ResolveOpenablePath(path, fullPath) != 0) return -1;
  if (!Sound().output.initialised) return -1;
  const SoundLoadConfig settings = Config().sound.load;
  const int handle = HandleCreate(HANDLE_KIND_SOUND, -1);
  if (handle == -1) return -1;
  if (AsyncLoadingEnabled()) {
    AsyncRequest* request = MakeAsyncRequest(RunSoundLoad, [&](ParamPacker* p) {
      PackParam(p, PARAM_BLOCK, &settings, sizeof(settings));
      PackInt(p, handle);
      PackText(p, fullPath);
      PackInt(p, bufferCount);
      PackInt(p, shareHandle);
    });
    if (request == nullptr) {
      HandleRelease(handle);
      return -1;
    }
    QueueAsyncRequest(request, &handle, 1);
    return handle;
  }
  int size = 0;
  uint8_t* image = ReadFileWhole(fullPath, &size);
  if (image == nullptr) {
    LogWriteFormat(TEXT_LOAD_FAILED_READ, fullPath);
    HandleRelease(handle);
    return -1;
  }
  uint8_t* pcm = nullptr;
  int pcmSize = 0;
  WAVEFORMATEX format = {};
  int loaded = DecodeToPcm(settings, image, size, &pcm, &pcmSize, &format);
  if (loaded == 0) loaded = AttachSound(settings, handle, image, size, &pcm, pcmSize, format, bufferCount, shareHandle);
  MemFree(pcm);
  MemFree(image);
  if (loaded != 0) {
    LogWriteFormat(TEXT_LOAD_FAILED, fullPath);
    HandleRelease(handle);
    return -1;
  }
  NoteSoundSource(handle, fullPath, bufferCount, settings);
  return handle;
}
