// The mouse cursor over the main window, shown or hidden as the game chose
// and as windowed or full-screen use needs: SetMouseCursorVisible (public,
// include/mirel.h) takes 1 to show, 0 to hide and, inside the engine, -1 to
// apply the last choice again; other values are refused with -1.
#pragma once

#include "include/mirel.h"
