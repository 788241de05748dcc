#!/usr/bin/env python3
"""Does to one X window what a window manager does when the user presses its
minimize, restore or close button. The test display runs no window manager,
so xdotool's own requests for these (which ask the window manager) go
unanswered; Wine follows the window manager's side of the protocol instead:

  iconify WID   WM_STATE becomes IconicState (Wine then minimizes the window)
  restore WID   WM_STATE becomes NormalState (Wine then restores it)
  close WID     a WM_DELETE_WINDOW message (Wine then sends WM_CLOSE)

Wine ignores the first WM_STATE a window gets (leaving the withdrawn state),
so iconify sets NormalState first when the window has no WM_STATE yet.
Exit status 0; the effect shows in the program, not here.
"""
import ctypes
import sys
import time

NORMAL_STATE, ICONIC_STATE = 1, 3
CLIENT_MESSAGE = 33
NO_EVENT_MASK = 0

x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
x11.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
                                   ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
x11.XFree.argtypes = [ctypes.c_void_p]
x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]


def atom(display, name):
    return x11.XInternAtom(display, name.encode(), 0)


def wm_state(display, window):
    prop = atom(display, "WM_STATE")
    actual_type, actual_format = ctypes.c_ulong(), ctypes.c_int()
    count, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
    x11.XGetWindowProperty(display, window, prop, 0, 2, 0, prop, ctypes.byref(actual_type),
                           ctypes.byref(actual_format), ctypes.byref(count), ctypes.byref(after), ctypes.byref(data))
    state = None
    if data.value:
        if count.value >= 1:
            state = ctypes.cast(data, ctypes.POINTER(ctypes.c_long))[0]
        x11.XFree(data)
    return state


def set_wm_state(display, window, state):
    prop = atom(display, "WM_STATE")
    value = (ctypes.c_long * 2)(state, 0)
    x11.XChangeProperty(display, window, prop, prop, 32, 0, value, 2)
    x11.XSync(display, 0)


def send_delete(display, window):
    event = ClientMessage()
    event.type = CLIENT_MESSAGE
    event.window = window
    event.message_type = atom(display, "WM_PROTOCOLS")
    event.format = 32
    event.data[0] = atom(display, "WM_DELETE_WINDOW")
    event.data[1] = 0  # CurrentTime
    x11.XSendEvent(display, window, 0, NO_EVENT_MASK, ctypes.byref(event))
    x11.XSync(display, 0)


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("iconify", "restore", "close"):
        sys.exit("usage: wm_standin.py iconify|restore|close WINDOW_ID")
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("wm_standin.py: cannot open the display")
    window = int(sys.argv[2], 0)
    if sys.argv[1] == "iconify":
        if wm_state(display, window) is None:
            set_wm_state(display, window, NORMAL_STATE)
            # Wine reads the property when it handles the change: let it see
            # the first state before the second replaces it.
            time.sleep(0.5)
        set_wm_state(display, window, ICONIC_STATE)
    elif sys.argv[1] == "restore":
        set_wm_state(display, window, NORMAL_STATE)
    else:
        send_delete(display, window)
    x11.XCloseDisplay(display)


if __name__ == "__main__":
    main()
