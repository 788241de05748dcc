// The SoundThread: on machines with more than one processor it refills every
// active stream sound about every 10 ms, so streams never wait for the game's
// frame loop. With one processor the message pump calls StepSoundStreams.
#pragma once

namespace mirel {

// 0, or -1 when it already runs or cannot be made.
int StartSoundThread(void);
// Asks the thread to stop and waits for it (at most `limitMs`); 0 when it has
// stopped or never ran.
int StopSoundThread(int limitMs);
// One refill pass over every active stream sound.
void StepSoundStreams(void);

}  // namespace mirel
