// Helpers of the sound decoding tests: the generating signals of the
// fixtures, fixture files, decoders over memory images, whole decodes and
// signal comparisons.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/byte_order.h"
#include "engine/file/streams.h"
#include "engine/core/memory.h"
#include "engine/sound/decoder.h"
#include "engine/sound/decoder_formats.h"
#include "engine/sound/sound_state.h"

using namespace mirel;

namespace sounddecode {

// The signals the committed fixtures were encoded from (make_fixtures.sh):
// one second, left 12000·sin(2π·440·t), right 9000·sin(2π·660·t) at 44.1 kHz
// stereo; 12000·sin(2π·440·t) at 22.05 kHz mono.
inline double SignalSample(int rate, int channels, int frame, int channel) {
  const double amplitude = channel == 0 ? 12000.0 : 9000.0;
  const double frequency = channel == 0 ? 440.0 : 660.0;
  (void)channels;
  return amplitude * std::sin(2.0 * 3.14159265358979323846 * frequency * frame / rate);
}

inline std::string SourceDir() {
  const char* dir = getenv("MIREL_SOURCE_DIR");
  return dir ? std::string(dir) : std::string("..\\..\\..");
}

inline std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  uint8_t chunk[65536];
  size_t got;
  while ((got = fread(chunk, 1, sizeof(chunk), file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  fclose(file);
  return bytes;
}

inline std::vector<uint8_t> Fixture(const char* name) {
  return ReadFileBytes(SourceDir() + "/tests/sound_decode/fixtures/" + name);
}

// A decoder over a memory image. The vector form keeps its own copy of the
// bytes; the pointer form reads the caller's bytes, which must outlive it.
struct MemoryDecoder {
  SoundDecoder decoder;
  MemoryStream* stream = nullptr;
  int opened = -1;
  std::vector<uint8_t> own;

  MemoryDecoder(const uint8_t* data, size_t size, int skipFlags = 0) { Open(data, size, skipFlags); }
  explicit MemoryDecoder(std::vector<uint8_t> bytes, int skipFlags = 0) : own(std::move(bytes)) {
    Open(own.data(), own.size(), skipFlags);
  }
  void Open(const uint8_t* data, size_t size, int skipFlags) {
    stream = MemoryStreamOpen(data, static_cast<int>(size));
    if (stream != nullptr) opened = OpenSoundDecoder(&decoder, &MemoryStreamOps, stream, skipFlags, 2, 0);
  }
  ~MemoryDecoder() {
    if (opened == 0) CloseSoundDecoder(&decoder);
    if (stream != nullptr) MemoryStreamOps.Release(stream);
  }
  MemoryDecoder(const MemoryDecoder&) = delete;
  MemoryDecoder& operator=(const MemoryDecoder&) = delete;

  bool ok() const { return opened == 0; }
  int blockAlign() const { return decoder.outputFormat.nBlockAlign; }
};

// Reads the decoder to its end in pieces of `piece` bytes (at most `limit`).
inline std::vector<uint8_t> ReadAll(SoundDecoder* decoder, int piece = 5000, size_t limit = 64u << 20) {
  std::vector<uint8_t> out;
  std::vector<uint8_t> buffer(piece);
  while (out.size() < limit) {
    int got = ReadSoundDecoder(decoder, buffer.data(), piece);
    if (got <= 0) break;
    out.insert(out.end(), buffer.begin(), buffer.begin() + got);
  }
  return out;
}

inline std::vector<int16_t> AsSamples16(const std::vector<uint8_t>& bytes) {
  std::vector<int16_t> samples(bytes.size() / 2);
  memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

// Signal-to-noise ratio in dB of decoded 16-bit interleaved samples against
// the generating signal, with the decoded sound starting `delay` frames late,
// over frames [from, to) of the signal.
inline double SignalToNoise(const std::vector<int16_t>& decoded, int channels, int rate, int delay, int from, int to) {
  double signal = 0, noise = 0;
  for (int frame = from; frame < to; ++frame) {
    for (int c = 0; c < channels; ++c) {
      size_t index = static_cast<size_t>(frame + delay) * channels + c;
      if (index >= decoded.size()) return -100.0;
      double expected = SignalSample(rate, channels, frame, c);
      double error = decoded[index] - expected;
      signal += expected * expected;
      noise += error * error;
    }
  }
  if (noise == 0) return 200.0;
  return 10.0 * std::log10(signal / noise);
}

// The delay (in frames, 0..maxDelay) at which the decoded sound best matches
// the generating signal.
inline int BestDelay(const std::vector<int16_t>& decoded, int channels, int rate, int maxDelay, int from, int to) {
  int best = 0;
  double bestSnr = -1e9;
  for (int delay = 0; delay <= maxDelay; ++delay) {
    double snr = SignalToNoise(decoded, channels, rate, delay, from, to);
    if (snr > bestSnr) {
      bestSnr = snr;
      best = delay;
    }
  }
  return best;
}

// A copy of `bytes` that ends exactly at an inaccessible page, so that any
// read past the end faults at once instead of passing unnoticed.
class GuardedBytes {
 public:
  explicit GuardedBytes(const uint8_t* data, size_t size) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    size_t page = info.dwPageSize;
    size_t span = (size + page - 1) / page * page;
    total_ = span + page;
    base_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, total_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD old;
    VirtualProtect(base_ + span, page, PAGE_NOACCESS, &old);
    data_ = base_ + span - size;
    if (size > 0) memcpy(data_, data, size);
    size_ = size;
  }
  ~GuardedBytes() { VirtualFree(base_, 0, MEM_RELEASE); }
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  uint8_t* base_ = nullptr;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t total_ = 0;
};

inline void PutLe16(std::vector<uint8_t>& to, uint32_t v) {
  AppendLE16(to, v);
}
inline void PutLe32(std::vector<uint8_t>& to, uint32_t v) {
  AppendLE32(to, v);
}

// A WAV file image written field by field: RIFF header, the given chunks in
// order (each padded to an even size).
struct WaveBuilder {
  std::vector<uint8_t> bytes;
  WaveBuilder() {
    for (char c : std::string("RIFF")) bytes.push_back(static_cast<uint8_t>(c));
    PutLe32(bytes, 0);
    for (char c : std::string("WAVE")) bytes.push_back(static_cast<uint8_t>(c));
  }
  // A chunk whose size field may lie (declared) about its body.
  WaveBuilder& Chunk(const char* id, const std::vector<uint8_t>& body, int64_t declared = -1) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(id[i]));
    PutLe32(bytes, static_cast<uint32_t>(declared >= 0 ? declared : static_cast<int64_t>(body.size())));
    bytes.insert(bytes.end(), body.begin(), body.end());
    if (body.size() & 1) bytes.push_back(0);
    return *this;
  }
  static std::vector<uint8_t> Fmt(int tag, int channels, int rate, int bits, int fmtSize = 16) {
    std::vector<uint8_t> fmt;
    int blockAlign = channels * bits / 8;
    PutLe16(fmt, tag);
    PutLe16(fmt, channels);
    PutLe32(fmt, rate);
    PutLe32(fmt, rate * blockAlign);
    PutLe16(fmt, blockAlign);
    PutLe16(fmt, bits);
    if (fmtSize >= 18) PutLe16(fmt, fmtSize - 18);
    fmt.resize(fmtSize, 0);
    return fmt;
  }
  std::vector<uint8_t> Finish() {
    std::vector<uint8_t> size;
    PutLe32(size, static_cast<uint32_t>(bytes.size() - 8));
    std::copy(size.begin(), size.end(), bytes.begin() + 4);
    return bytes;
  }
};

}  // namespace sounddecode
