// Start-up and shut-down of the sound output as the engine's start-up calls
// them. StartSoundOutput opens the output (sound_output.h), registers the
// sound handle kinds and, with more than one processor and a real device,
// starts the SoundThread that keeps stream sounds filled (with one, the
// message pump does it). EndSoundOutput stops the thread, deletes every sound
// handle and closes the output. Without an output every sound operation
// returns -1. The decoders start on their own (decoder.h).
#pragma once

namespace mirel {

// 0, or -1 when the output is already up or no back-end opens.
int StartSoundOutput(void);
// 0, or -1 when the output is not up.
int EndSoundOutput(void);
// The engine's setting: 1 when the output is to stay off (sound_output.h).
int SoundOutputDisabled(void);

}  // namespace mirel
