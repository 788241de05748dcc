// The SoundBuffer: the one kind of playable object the sound subsystem uses,
// whatever the output is. Its operations are in sound_output.h; what each
// back-end does behind them, in output_backends.h.
#pragma once

#include <windows.h>
#include <mmreg.h>

namespace mirel {

struct SoundBuffer {
  int valid;
  void* object;  // IDirectSoundBuffer or IXAudio2SourceVoice
  // A 3D sound's submix voice and reverb effect (3D sounds are not made here).
  void* submixVoice;
  void* reverbEffect;
  int loop;
  int pan;
  int volume;
  int frequency;  // Hz; 0 or -1 for the data's own rate
  int length;     // sample frames
  WAVEFORMATEX format;
  // What only the back-end knows of this buffer (its samples and play state
  // on XAudio2; nothing on DirectSound, whose buffer keeps its own).
  void* backendData;
};

}  // namespace mirel
