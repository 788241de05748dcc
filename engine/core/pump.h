// The message pump the program calls once per frame (PumpMessages, public),
// and the wait that holds engine operations while the window is inactive or
// minimized. The pump sits above the main window: it hands the activations
// the window queued to HandleActivation, and the window reaches the pump only
// through the engine events' pumpMessages entry, which start-up installs.
#pragma once

namespace mirel {

int PumpMessagesInner(void);
// 1 while engine operations must wait for the window to become active.
int NeedActiveWait(void);
// Holds the caller inside the pump while the window is inactive or minimized.
void ActiveWait(void);
// The pump as the engine events' pumpMessages entry, from the window step of
// start-up to the window's last step of shut-down.
void InstallMessagePump(void);
void RemoveMessagePump(void);

}  // namespace mirel
