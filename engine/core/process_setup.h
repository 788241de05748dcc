// Process-wide steps of start-up that belong to no subsystem: the memory
// report, the choice of clock with the multimedia timer's finest period, and
// the screen saver, switched off for the whole system while the engine runs.
// The start-up module calls them in its fixed order; each End/Restore undoes
// exactly what its start did.
#pragma once

namespace mirel {

// Logs the physical memory, total and available.
void LogMemoryReport(void);

// Sets the multimedia timer to its finest period and keeps whichever clock,
// the multimedia timer or the performance counter, changes more often
// (Engine().system.highResCounter). EndTimerPeriod gives the period back.
void ChooseClock(void);
void EndTimerPeriod(void);

// Shut-down puts back the setting found here, so a user who had the screen
// saver off keeps it off, and a second copy that gives up at once changes
// nothing.
void SwitchScreenSaverOff(void);
void RestoreScreenSaver(void);

// The colour depth of the desktop, as bit planes × bits per pixel.
int DesktopColorDepth(void);

}  // namespace mirel
