#!/usr/bin/python3
"""Drives an exported menu with libdbusmenu-glib's own client, as Xfce's panel and waybar do through
libdbusmenu-gtk: reads the layout, sends about-to-show for the menu (AboutToShowGroup), clicks the entry with the
label given (EventGroup) and reports what it saw, one line each, on standard output:

    labels <label>|<label>|...
    clicked <label>: ok | timed out | refused <message>

Usage: dbusmenu_client.py BUS_NAME OBJECT_PATH LABEL [TIMEOUT_SECONDS]
Exits 0 when the click was answered, 2 when it was not answered within the 1 s libdbusmenu gives it (a loaded
machine), 1 otherwise (the reason on standard error)."""

import ctypes
import sys

import gi

gi.require_version("Dbusmenu", "0.4")
from gi.repository import Dbusmenu, GLib  # noqa: E402


class GError(ctypes.Structure):
    """The GError libdbusmenu hands its signal as a plain pointer."""
    _fields_ = [("domain", ctypes.c_uint32), ("code", ctypes.c_int), ("message", ctypes.c_char_p)]


G_IO_ERROR_TIMED_OUT = 24


def main():
    name, path, wanted = sys.argv[1:4]
    timeout = float(sys.argv[4]) if len(sys.argv) > 4 else 60.0
    client = Dbusmenu.Client.new(name, path)
    loop = GLib.MainLoop()
    outcome = {"status": 1}

    def fail(message):
        print(message, file=sys.stderr)
        loop.quit()
        return GLib.SOURCE_REMOVE

    def labels():
        root = client.get_root()
        if root is None:
            return None
        found = [child.property_get("label") or ("---" if child.property_get("type") == "separator" else "")
                 for child in root.get_children()]
        # Each entry's properties arrive after the layout: ready once the entry wanted has its label.
        return found if wanted in found else None

    def clicked(_client, item, event, _data, _timestamp, error):
        if event != "clicked":
            return
        said, outcome["status"] = "ok", 0
        if error:
            problem = GError.from_address(error)
            timed_out = (problem.domain == GLib.quark_from_string("g-io-error-quark") and
                         problem.code == G_IO_ERROR_TIMED_OUT)
            said = "timed out" if timed_out else "refused " + problem.message.decode(errors="replace")
            outcome["status"] = 2 if timed_out else 1
        print(f"clicked {item.property_get('label')}: {said}", flush=True)
        loop.quit()

    def ready():
        found = labels()
        if found is None:
            return GLib.SOURCE_CONTINUE
        print("labels " + "|".join(found), flush=True)
        # As a panel opens the menu and chooses an entry; the client sends both, in this order, when it is idle.
        # (Its callback for about-to-show cannot be given from Python: the menu's side sees that call.)
        root = client.get_root()
        root.send_about_to_show(None, None)
        entry = next(child for child in root.get_children() if child.property_get("label") == wanted)
        entry.handle_event("clicked", GLib.Variant("i", 0), 0)
        return GLib.SOURCE_REMOVE

    client.connect("event-result", clicked)
    # The client announces each step by signals of its own items; looking again at a brisk pace is simpler and waits
    # for exactly what the steps need.
    GLib.timeout_add(20, ready)
    GLib.timeout_add(int(timeout * 1000), fail, f"no answer within {timeout} s")
    loop.run()
    return outcome["status"]


if __name__ == "__main__":
    sys.exit(main())
