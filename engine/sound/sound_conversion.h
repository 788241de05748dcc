// Start-up and shut-down of sound-file conversion: StartSoundConversion loads
// the Audio Compression Manager (msacm32.dll) by name for the converters of
// converter.h; 0, or -1 when it or one of its entry points is missing or it is
// already loaded. EndSoundConversion frees it.
#pragma once

namespace mirel {

int StartSoundConversion(void);
int EndSoundConversion(void);

}  // namespace mirel
