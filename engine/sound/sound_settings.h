// The sound subsystem's settings: one record, a field per setting, each with
// its default beside it. The engine's configuration calls (sound_output.h)
// write into the record held in the sound state before start-up; every load
// copies `load` as it stands then.
#pragma once

namespace mirel {

// How a sound file is read and decoded. The engine itself only ever uses the
// defaults.
struct SoundLoadSettings {
  int is3D;        // default 0: plain sounds (3D sounds are never made)
  int dataType;    // default 0: the whole file is decoded first
  int skipFlags;   // default 0: no decoder passed over (SOUND_SKIP_* bits of decoder.h)
  int oggWidth;    // default 2: Ogg Vorbis decoded to 16-bit samples (1: 8-bit)
  int oggVariant;  // default 0: the one Ogg Vorbis decoder variant
};

struct SoundSettings {
  int outputDisabled;  // default 0: the output starts (1: no output; every sound call returns -1)
  int useXAudio2;      // default 1: XAudio2 first, DirectSound when it cannot start (0: DirectSound only)
  SoundLoadSettings load;
};

constexpr SoundSettings SOUND_SETTINGS_DEFAULTS = {
    .outputDisabled = 0,
    .useXAudio2 = 1,
    .load = {.is3D = 0, .dataType = 0, .skipFlags = 0, .oggWidth = 2, .oggVariant = 0},
};

}  // namespace mirel
