/*
 * Holds the one main-window record in static storage and refreshes its client area's screen
 * corners.
 */
#include "engine/core/window_state.h"

namespace mirel {

namespace {

MainWindowState gMainWindow = {};

}  // namespace

MainWindowState& MainWindow() {
  return gMainWindow;
}

void UpdateClientScreenRect(void) {
  MainWindowState& w = gMainWindow;
  // Without a window the stored corners keep the values they last had.
  if (w.mainWindow == nullptr) return;
  RECT client;
  GetClientRect(w.mainWindow, &client);
  POINT topLeft = {client.left, client.top}, bottomRight = {client.right, client.bottom};
  ClientToScreen(w.mainWindow, &topLeft);
  ClientToScreen(w.mainWindow, &bottomRight);
  w.clientTopLeft = topLeft;
  w.clientBottomRight = bottomRight;
}

}  // namespace mirel
