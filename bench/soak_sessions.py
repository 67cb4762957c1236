#!/usr/bin/python3
"""Soak of the session machinery through the D-Bus interface: thousands of sessions started and stopped by a bus
client, against python-dbusmock's logind (which holds an inhibitor for as long as its descriptor is open) and a
screensaver double that hands out a new cookie per Inhibit and keeps the cookies not yet given back.

Reported before and after (after a warm-up, since Qt builds caches on first use): the application's resident memory
and open descriptors, logind's inhibitors and the screensaver's held cookies; then once more after a last Start, to
show that one session holds exactly one of each. Exits 1 when anything was left behind or memory grew by more than
the allowance.

Usage: dbus-run-session -- /usr/bin/python3 bench/soak_sessions.py --app PATH [--sessions N] [--allowance-kb K]
"""

import argparse
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "Tests", "EndToEnd"))
sys.dont_write_bytecode = True
import dbus  # noqa: E402
from desktop_support import SCREENSAVER, World, app_inhibitors, settings_for  # noqa: E402
from e2e_support import Failure, wait_for  # noqa: E402

SERVICE = ("com.quenmoor.CorvaneWebsite", "/com/quenmoor/CorvaneWebsite", "com.quenmoor.CorvaneWebsite1")
WARM_UP = 50


def start_counting_screensaver(world):
    """A screensaver whose cookies are all different and which remembers those not given back."""
    world.start_mock("screensaver", world.session_bus, list(SCREENSAVER), SCREENSAVER[0])
    mock = world.mock(world.session_bus, SCREENSAVER)
    mock.AddMethod("", "Inhibit", "ss", "u",
                   "self.cookie = getattr(self, 'cookie', 0) + 1\n"
                   "self.held = getattr(self, 'held', set())\n"
                   "self.held.add(self.cookie)\n"
                   "ret = self.cookie")
    mock.AddMethod("", "UnInhibit", "u", "", "getattr(self, 'held', set()).discard(int(args[0]))")
    mock.AddMethod("", "HeldCookies", "", "au", "ret = sorted(getattr(self, 'held', set()))")
    return mock


def figures(world, screensaver):
    pid = world.app_process.pid
    with open(f"/proc/{pid}/status") as status:
        rss = next(int(line.split()[1]) for line in status if line.startswith("VmRSS:"))
    return {"resident kB": rss, "descriptors": len(os.listdir(f"/proc/{pid}/fd")),
            "logind inhibitors": len(app_inhibitors(world)),
            "screensaver cookies": len(screensaver.HeldCookies(dbus_interface=SCREENSAVER[2]))}


def cycle(control, screensaver, count):
    for number in range(count):
        control.Start(dbus.Int64(0), timeout=30)
        control.Stop(timeout=30)
        if number % 1000 == 999:
            # The double's own record of calls would otherwise grow for the whole run.
            screensaver.ClearCalls()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--app", required=True)
    parser.add_argument("--sessions", type=int, default=10000)
    parser.add_argument("--allowance-kb", type=int, default=512,
                        help="growth of resident memory still counted as flat")
    options = parser.parse_args()

    # Nothing here takes screenshots: the world needs no folder for them.
    world = World(os.path.abspath(options.app), output="")
    try:
        world.env["QT_QPA_PLATFORM"] = "offscreen"
        world.start_system_bus()
        world.start_logind()
        screensaver = start_counting_screensaver(world)
        # The systemd user manager a desktop session has, which the application asks about its agent at each stop.
        world.start_mock("user-manager", world.session_bus,
                         ["--session", "--template", os.path.join(HERE, "..", "Tests", "EndToEnd", "ClosedLid",
                                                                  "user_manager.py")], "org.freedesktop.systemd1")
        world.write_settings(settings_for("off"))
        world.start_app()
        wait_for("the application on the bus", lambda: world.session_bus.name_has_owner(SERVICE[0]), timeout=30)
        control = dbus.Interface(world.session_bus.get_object(SERVICE[0], SERVICE[1]), SERVICE[2])

        cycle(control, screensaver, WARM_UP)
        before = figures(world, screensaver)
        began = time.monotonic()
        cycle(control, screensaver, options.sessions)
        elapsed = time.monotonic() - began
        # logind drops an inhibitor when it sees its descriptor closed, a moment after the reply.
        wait_for("logind to drop the last inhibitor", lambda: not app_inhibitors(world), timeout=10)
        after = figures(world, screensaver)
        control.Start(dbus.Int64(0), timeout=30)
        wait_for("the inhibitor of the last session", lambda: app_inhibitors(world), timeout=10)
        holding = figures(world, screensaver)
        control.Stop(timeout=30)

        print(f"{options.sessions} sessions started and stopped through D-Bus in {elapsed:.1f} s "
              f"({elapsed / options.sessions * 1000:.2f} ms per session)")
        print(f"{'':22}{'before':>10}{'after':>10}{'holding one':>13}")
        for key in before:
            print(f"{key:22}{before[key]:>10}{after[key]:>10}{holding[key]:>13}")
        held = ("descriptors", "logind inhibitors", "screensaver cookies")
        leaked = [key for key in held if after[key] > before[key]]
        grown = after["resident kB"] - before["resident kB"]
        if leaked or grown > options.allowance_kb:
            print(f"LEAK: {', '.join(leaked) or 'memory'} grew (resident memory {grown:+d} kB)")
            return 1
        print(f"nothing leaked; resident memory {grown:+d} kB (allowance {options.allowance_kb} kB)")
        return 0
    except Failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        for name in ("app", "logind", "screensaver"):
            print(f"--- {name} ---\n{world.log(name)[-3000:]}", file=sys.stderr)
        return 1
    finally:
        world.close()


if __name__ == "__main__":
    sys.exit(main())
