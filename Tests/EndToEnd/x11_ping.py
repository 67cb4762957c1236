"""Waiting until an X client has handled everything sent to it so far and drawn what that changed.

A window that takes part in the window manager's ping (`_NET_WM_PING` in its WM_PROTOCOLS, as every Qt window does)
answers a ping from the event loop that reads its input, in order behind the input that came before it. Qt hands
that input on to its widgets one turn of the event loop later, and they repaint one turn after that; a ping sent
only once the previous one was answered is handled in a later turn than that answer. So once a few pings in a row
are answered, everything sent to the window before the first has been handled and painted: the repaint went out on
the same connection ahead of the last answer, and the X server has drawn it.
"""

import ctypes
import select
import time

_CLIENT_MESSAGE = 33
_STRUCTURE_NOTIFY_MASK = 1 << 17
# Tokens of our own in the ping's timestamp field, far above the server timestamps the window manager's pings carry.
_FIRST_TOKEN = 0x70000000
# Enough turns of the event loop for input to reach the widgets, be handled and be painted, with one to spare.
ROUNDS = 5


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xclient", _ClientMessage), ("pad", ctypes.c_long * 24)]


_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)


class Pinger:
    """A connection of the test's own to the X display `display`, closed by `close()`."""

    def __init__(self, display):
        self.x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XInternAtom.restype = ctypes.c_ulong
        self.x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        self.x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                        ctypes.POINTER(_Event)]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XPending.argtypes = [ctypes.c_void_p]
        self.x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(_Event)]
        self.x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        # Xlib's own handler ends the process on an error, such as a window that is already gone; noted instead.
        self.errors = 0

        def count_error(_display, _event):
            self.errors += 1
            return 0

        self._handler = _ERROR_HANDLER(count_error)
        self.x11.XSetErrorHandler(self._handler)
        self.display = self.x11.XOpenDisplay(display.encode())
        if not self.display:
            raise OSError(f"cannot open the X display {display}")
        self.root = self.x11.XDefaultRootWindow(self.display)
        self.protocols = self.x11.XInternAtom(self.display, b"WM_PROTOCOLS", 0)
        self.ping = self.x11.XInternAtom(self.display, b"_NET_WM_PING", 0)
        # The answers go to the root window, to the clients that watch its structure.
        self.x11.XSelectInput(self.display, self.root, _STRUCTURE_NOTIFY_MASK)
        self.token = _FIRST_TOKEN

    def answered(self, window, timeout):
        """Pings `window` (an id) ROUNDS times, each once the one before is answered; False if an answer has not
        come within `timeout` seconds in all, or the window is gone."""
        deadline = time.monotonic() + timeout
        for _ in range(ROUNDS):
            self.token += 1
            event = _Event()
            event.xclient.type = _CLIENT_MESSAGE
            event.xclient.window = window
            event.xclient.message_type = self.protocols
            event.xclient.format = 32
            event.xclient.data[:] = [self.ping, self.token, window, 0, 0]
            self.x11.XSendEvent(self.display, window, 0, 0, ctypes.byref(event))
            self.x11.XFlush(self.display)
            if not self._answer(self.token, deadline):
                return False
        return True

    def _answer(self, token, deadline):
        event = _Event()
        while True:
            while self.x11.XPending(self.display):
                self.x11.XNextEvent(self.display, ctypes.byref(event))
                message = event.xclient
                if (event.type == _CLIENT_MESSAGE and message.message_type == self.protocols and
                        message.data[0] == self.ping and message.data[1] == token):
                    return True
            left = deadline - time.monotonic()
            if left <= 0 or self.errors:
                return False
            select.select([self.x11.XConnectionNumber(self.display)], [], [], left)

    def close(self):
        self.x11.XCloseDisplay(self.display)
