#!/usr/bin/python3
"""Waits until a property of the X server's root window names a window, as the server announces it: how a window
manager (_NET_SUPPORTING_WM_CHECK) or its first client (_NET_CLIENT_LIST) shows that it is there.

Usage: scripts/x11_root_property.py NAME [--pid PID] [--timeout SECONDS]   (the display is $DISPLAY)
Prints the window's id and exits 0; exits 1 when the time is up, the process PID ended first or the display went
away. scripts/run.sh and the end-to-end tests use it.
"""

import argparse
import os
import select
import sys
import time

from Xlib import X
from Xlib import display as xdisplay
from Xlib.error import ConnectionClosedError, DisplayError


class Unavailable(Exception):
    """The property named no window in time; the text says why."""


def wait_for_root_window_property(display_name, name, timeout, pid=None):
    """The id of the window that the root window's property `name` names, once it names one. Raises Unavailable after
    `timeout` seconds, once the process `pid` (the program expected to set it) has ended, or when the display goes away.

    Changes of the root window's properties are selected before the property is first read, so a change made in
    between still arrives as an event; the wait is for those events and for the process's end, never a poll."""
    try:
        connection = xdisplay.Display(display_name)
    except (DisplayError, ConnectionClosedError) as error:
        raise Unavailable(f"cannot open the display {display_name}: {error}") from error
    ended = os.pidfd_open(pid) if pid is not None else None
    deadline = time.monotonic() + timeout
    try:
        root = connection.screen().root
        atom = connection.intern_atom(name)
        root.change_attributes(event_mask=X.PropertyChangeMask)
        while True:
            # A round trip: the selection above is in effect before the value is read.
            value = root.get_full_property(atom, X.AnyPropertyType)
            if value is not None and len(value.value) > 0:
                return int(value.value[0])
            # Events the reply brought along are queued already; the connection is only readable for new ones.
            while not connection.pending_events():
                left = deadline - time.monotonic()
                if left <= 0:
                    raise Unavailable("timed out")
                ready = select.select([connection] + ([ended] if ended is not None else []), [], [], left)[0]
                if ended is not None and ended in ready:
                    raise Unavailable(f"the process {pid} ended")
            while connection.pending_events():
                connection.next_event()
    except ConnectionClosedError as error:
        raise Unavailable("the display went away") from error
    finally:
        if ended is not None:
            os.close(ended)
        try:
            connection.close()
        except ConnectionClosedError:
            pass  # gone already


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("name")
    parser.add_argument("--pid", type=int)
    parser.add_argument("--timeout", type=float, default=60.0)
    options = parser.parse_args()
    try:
        window = wait_for_root_window_property(os.environ.get("DISPLAY", ""), options.name, options.timeout,
                                               options.pid)
    except (Unavailable, ProcessLookupError) as reason:
        print(f"{options.name}: {reason}", file=sys.stderr)
        return 1
    print(hex(window))
    return 0


if __name__ == "__main__":
    sys.exit(main())
