// mireltool sound FILE [--out OUT.wav] [--key STRING]
//
// Decodes a sound through the engine's own decoders (and file layer, so a
// path inside an archive works too), prints the decoder, the PCM format and
// the length in samples; with --out it writes the PCM as a WAV file, for
// listening to or comparing with other decoders.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/mireltool/commands.h"
#include "engine/core/memory.h"
#include "engine/file/file_layer.h"
#include "engine/file/streams.h"
#include "engine/sound/decoder.h"
#include "tools/mireltool/key_option.h"
#include "tools/mireltool/tool_arguments.h"
#include "tools/mireltool/tool_files.h"

using namespace mirel;

namespace {

const char* const USAGE = "usage: mireltool sound FILE [--out OUT.wav] [--key STRING]\n";

std::string DecoderName(const SoundDecoder& decoder) {
  switch (decoder.type) {
    case SOUND_DECODER_WAVE:
      return decoder.wave.sourceTag == 3 ? "WAV IEEE float" : "WAV PCM";
    case SOUND_DECODER_ACM:
      return decoder.acm.mp3TotalSamples >= 0 ? "MP3 through ACM" : "WAV through ACM";
    case SOUND_DECODER_OGG:
      return "Ogg Vorbis";
    case SOUND_DECODER_MEMORY:
      return "MP3 through DirectShow";
  }
  return "unknown";
}

std::string Describe(const SoundDecoder& decoder, int length) {
  const WAVEFORMATEX& f = decoder.outputFormat;
  char text[512];
  snprintf(text, sizeof(text),
           "decoder: %s\nformat: PCM, %lu Hz, %u channels, %u bits, %u bytes per sample frame\n"
           "length: %d samples (%d bytes, %.3f s)\n",
           DecoderName(decoder).c_str(), static_cast<unsigned long>(f.nSamplesPerSec), f.nChannels, f.wBitsPerSample,
           f.nBlockAlign, length / f.nBlockAlign, length, static_cast<double>(length) / f.nAvgBytesPerSec);
  return text;
}

// Writes the whole sound as a WAV file; false with a message on failure.
bool WriteDecoded(SoundDecoder* decoder, const std::wstring& out) {
  uint8_t* pcm = nullptr;
  int size = 0;
  WAVEFORMATEX format;
  if (DecodeWholeSound(decoder, &pcm, &size, &format) != 0) {
    PrintError("mireltool sound: no memory for the decoded sound\n");
    return false;
  }
  int imageSize = 0;
  uint8_t* image = MakeWaveImage(&format, pcm, size, &imageSize);
  MemFree(pcm);
  if (image == nullptr) {
    PrintError("mireltool sound: no memory for the WAV image\n");
    return false;
  }
  bool written = WriteWholeFile(out, std::vector<uint8_t>(image, image + imageSize));
  MemFree(image);
  if (!written) {
    PrintError("mireltool sound: " + WideToUtf8(out) + " cannot be written\n");
    return false;
  }
  PrintOut("written: " + WideToUtf8(out) + " (" + std::to_string(size / format.nBlockAlign) + " samples)\n");
  return true;
}

}  // namespace

int RunSound(const ToolArguments& arguments) {
  ParsedArguments parsed;
  if (!ParseArguments(arguments, {L"out", L"key"}, 1, &parsed)) {
    PrintError(USAGE);
    return 2;
  }
  const std::wstring& widePath = parsed.positional[0];
  std::string path;
  if (!WideToCodePage(widePath, 932, &path)) {
    PrintError("mireltool sound: the path has characters outside code page 932\n");
    return 2;
  }
  if (!UseKeyOption(parsed, "sound")) return 2;
  std::string shownPath = WideToUtf8(widePath);
  FileHandle file = FileFunctions().Open(path.c_str(), 0, 1, 0);
  if (file == 0) {
    PrintError("mireltool sound: " + shownPath + ": the file cannot be opened (not on disk or in an archive)\n");
    return 1;
  }
  // The DirectShow fallback needs COM; ACM must be loaded as at engine start-up.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  StartSoundDecoders();

  int result = 0;
  SoundDecoder decoder;
  if (OpenSoundDecoder(&decoder, &FileStreamOps, FileStreamValue(file), 0, 2, 0) != 0) {
    PrintError("mireltool sound: " + shownPath +
               ": no converter accepts it (not a WAV, Ogg Vorbis or MP3 sound this system decodes, or a broken one)\n");
    result = 1;
  } else {
    PrintOut("file: " + shownPath + "\n" + Describe(decoder, SoundDecoderLength(&decoder)));
    if (parsed.options.count(L"out") && !WriteDecoded(&decoder, parsed.options[L"out"])) result = 1;
    CloseSoundDecoder(&decoder);
  }
  FileFunctions().Close(file);
  EndSoundDecoders();
  CoUninitialize();
  return result;
}
