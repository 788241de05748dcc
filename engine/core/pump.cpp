// The message pump the program calls once per frame, and the wait that holds
// the program inside it while its window is inactive or minimized.
#include "engine/core/pump.h"

#include <windows.h>

#include "engine/core/clock.h"
#include "include/mirel.h"
#include "engine/core/engine_lock.h"
#include "engine/core/engine_state.h"
#include "engine/core/window.h"
#include "engine/core/window_state.h"
#include "engine/core/engine_events.h"

namespace mirel {

namespace {

// Messages dispatched in one pass; more wait for the next pass or call, so
// that a flood of messages cannot stall the frame.
constexpr int MESSAGES_PER_PASS = 5;
// With a close under way the pump gives up waiting after this pass.
constexpr int LAST_PASS_WHILE_CLOSING = 9;
constexpr DWORD INACTIVE_PASS_SLEEP_MS = 1;
constexpr DWORD INACTIVE_BACKGROUND_SLEEP_MS = 24;

bool MustWait() {
  return !MainWindow().active || MainWindow().minimized;
}

bool ActivationQueued() {
  return MainWindow().activationCount > 0;
}

void RepaintIfDue() {
  MainWindowState& w = MainWindow();
  if (!w.redrawPending || w.minimized) return;
  const int now = NowMilliseconds();
  if (now - w.lastRedrawTime <= REDRAW_INTERVAL_MS && now >= w.lastRedrawTime) return;
  if (Events().repaintFromBackBuffer) Events().repaintFromBackBuffer(w.mainWindow);
  w.redrawPending = false;
  w.lastRedrawTime = now;
}

// Outcome of taking messages in one pass.
enum class PassEnd { Finished, Unfinished, Quit };

PassEnd TakeMessages() {
  MainWindowState& w = MainWindow();
  int taken = 0;
  for (;;) {
    if (w.quitRequested) return PassEnd::Quit;
    MSG message;
    if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      // An empty queue after some messages: look once more before stopping.
      return taken == 0 ? PassEnd::Finished : PassEnd::Unfinished;
    }
    taken++;
    if (message.message == WM_QUIT) {
      w.quitRequested = true;
    } else {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
    if (taken == MESSAGES_PER_PASS) return PassEnd::Finished;
  }
}

// Work that keeps going while the program waits for its window.
void InactiveBackgroundStep() {
  // Networking is not part of this engine.
  if (LogicalProcessorCount() <= 1 && Events().stepSoundStreams) Events().stepSoundStreams();
  if (Events().runMainThreadCalls) Events().runMainThreadCalls();
}

// Work done on every call.
void BackgroundStep() {
  MainWindowState& w = MainWindow();
  if (LogicalProcessorCount() <= 1 && Events().stepSoundStreams) Events().stepSoundStreams();
  if (!w.quitRequested && Events().runMainThreadCalls) Events().runMainThreadCalls();
  // MIDI music, keyboard text input, networking and the input method are not
  // part of this engine; the pump ends with the keyboard table and the pads.
  if (Events().refreshKeyboardState) Events().refreshKeyboardState(0);
  if (Events().processPadVibration) Events().processPadVibration();
}

}  // namespace

int PumpMessagesInner(void) {
  MainWindowState& w = MainWindow();
  if (w.pumpBusy) return 0;
  // A pump run from inside a dispatch must not end the outer pump's queueing.
  const bool outerPump = w.inPump;
  w.inPump = true;
  if (w.mainWindow == nullptr) {
    w.inPump = outerPump;
    return w.quitRequested ? -1 : 0;
  }

  const bool onMainThread = GetCurrentThreadId() == w.mainThreadId;
  bool previousFinished = false;  // the first pass counts as unfinished
  bool waitNoted = false;
  for (int pass = 0;; pass++) {
    const bool noWaitNeeded = !MustWait() || w.closePosted || ActivationQueued();
    if (noWaitNeeded && (previousFinished || w.quitRequested)) break;

    if (MustWait()) {
      if (!waitNoted) {
        w.waitStartTime = NowMilliseconds();
        waitNoted = true;
      }
      Sleep(INACTIVE_PASS_SLEEP_MS);
      RepaintIfDue();
    }

    const PassEnd end = TakeMessages();
    if (end == PassEnd::Quit) break;

    if (MustWait()) {
      InactiveBackgroundStep();
      Sleep(INACTIVE_BACKGROUND_SLEEP_MS);
    }

    if (w.quitRequested || !onMainThread || (w.closing != CLOSING_NONE && pass == LAST_PASS_WHILE_CLOSING)) break;
    previousFinished = end == PassEnd::Finished;
  }

  // The automatic menu display would be checked here; this engine makes no menus.
  if (!w.closePosted) HandleQueuedActivations();
  BackgroundStep();

  w.inPump = outerPump;
  return w.quitRequested ? -1 : 0;
}

int NeedActiveWait(void) {
  const MainWindowState& w = MainWindow();
  if (!MustWait() || w.inPaint) return 0;
  if (Events().presentingFrame && Events().presentingFrame()) return 0;
  return 1;
}

void ActiveWait(void) {
  MainWindowState& w = MainWindow();
  if (NeedActiveWait() == 0 || w.quitRequested || w.mainWindow == nullptr) return;
  w.waitStartTime = NowMilliseconds();
  while (PumpMessages() == 0 && MustWait()) {
  }
}

void InstallMessagePump(void) {
  Events().pumpMessages = PumpMessages;
}

void RemoveMessagePump(void) {
  Events().pumpMessages = nullptr;
}

}  // namespace mirel

using namespace mirel;

int PumpMessages(void) {
  EngineLockEnter();
  const int result = PumpMessagesInner();
  EngineLockLeave();
  return result;
}
