#!/usr/bin/python3
"""Long run of session starts and stops through the tray menu, in both kinds of tray, with the application's
resident memory and open descriptors before and after.

StatusNotifierItem: a python-dbusmock StatusNotifierWatcher says a host is there, and each cycle clicks Until Stopped
and then Stop in the menu Qt exports over com.canonical.dbusmenu, as a host does. XEmbed: trayer is the tray, and
each cycle opens the menu with a click on the icon and chooses the items with the keyboard. Every cycle rebuilds the
menu twice. The figures are taken after a warm-up (Qt builds caches on first use) and after the last cycle.

Usage: dbus-run-session -- /usr/bin/python3 bench/tray_menu_cycles.py --app PATH [--sni N] [--xembed N]
"""

import argparse
import os
import shutil
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "Tests", "EndToEnd", "Desktop"))
sys.path.insert(0, os.path.join(HERE, "..", "Tests", "EndToEnd"))
sys.dont_write_bytecode = True
import desktop_e2e  # noqa: E402
from desktop_support import World, app_inhibitors, settings_for  # noqa: E402
from e2e_support import Failure, check, wait_for  # noqa: E402

WARM_UP = 20
# Clicks on the icon that had to be repeated because the panel lost them (counted to tell a slow run's cause).
repeated_clicks = [0]


def footprint(pid):
    """Resident memory in kB and the number of open descriptors of a process."""
    with open(f"/proc/{pid}/status") as status:
        rss = next(int(line.split()[1]) for line in status if line.startswith("VmRSS:"))
    return rss, len(os.listdir(f"/proc/{pid}/fd"))


def menu_open(world):
    return [w for w in world.app_windows() if w[4] > 60]


def open_menu(world, icon, number):
    """Clicks the icon until the menu shows: a click that lands while the previous menu is still closing is lost."""
    _, left, top, width, height = icon
    for attempt in range(20):
        world.x("xdotool", "mousemove", str(left + width // 2), str(top + height // 2), "click", "1")
        deadline = time.monotonic() + 0.5
        while time.monotonic() < deadline:
            if menu_open(world):
                repeated_clicks[0] += attempt
                return
            time.sleep(0.01)
    raise Failure(f"the menu did not open in cycle {number}")


def xembed_cycle(world, icon, number):
    """Until Stopped, then Stop, chosen with the keyboard in the menu a click on the icon opens."""
    open_menu(world, icon, number)
    world.x("xdotool", "key", "Down", "Right", "Return")
    wait_for(f"the inhibitor in cycle {number}", lambda: app_inhibitors(world), timeout=10, interval=0.01)
    wait_for("the menu to close", lambda: not menu_open(world), timeout=10, interval=0.01)
    open_menu(world, icon, number)
    world.x("xdotool", "key", "Down", "Return")
    wait_for(f"the inhibitor to go in cycle {number}", lambda: not app_inhibitors(world), timeout=10, interval=0.01)
    # The menu window is hidden, not destroyed: wait until it is gone from the screen before the next click.
    wait_for("the menu to close", lambda: not menu_open(world), timeout=10, interval=0.01)


def run(kind, app, cycles):
    world = World(app, tempfile.mkdtemp(prefix="corvane-bench-shots-"))
    try:
        if kind == "StatusNotifierItem":
            item = desktop_e2e.start_on_status_notifier_host(world, settings_for("off"))

            def cycle(number):
                desktop_e2e.status_notifier_cycle(world, item, number)
        else:
            desktop_e2e.start_on_desktop(world, settings_for("off"))
            wait_for("the tray icon window", lambda: [w for w in world.app_windows() if w[4] <= 40], timeout=10)
            # The panel places the icon a moment after it appears; a click before that goes nowhere.
            time.sleep(1)
            icon = [w for w in world.app_windows() if w[4] <= 40][0]

            def cycle(number):
                xembed_cycle(world, icon, number)

        for number in range(1, WARM_UP + 1):
            cycle(number)
        time.sleep(1)
        before = footprint(world.app_process.pid)
        started = time.monotonic()
        for number in range(WARM_UP + 1, WARM_UP + cycles + 1):
            cycle(number)
        elapsed = time.monotonic() - started
        time.sleep(1)
        after = footprint(world.app_process.pid)
        check(world.terminate_app() == 0, "the application did not end cleanly")
        per_cycle = (after[0] - before[0]) * 1024 / cycles
        print(f"{kind}: {cycles} cycles in {elapsed:.0f} s ({elapsed / cycles * 1000:.0f} ms each); "
              f"RSS {before[0]} kB -> {after[0]} kB ({per_cycle:+.0f} B per cycle); "
              f"descriptors {before[1]} -> {after[1]}"
              + (f"; {repeated_clicks[0]} clicks repeated" if kind == "XEmbed" else ""), flush=True)
    finally:
        world.close()
        shutil.rmtree(world.output, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--sni", type=int, default=3000, help="cycles with a StatusNotifierItem host")
    parser.add_argument("--xembed", type=int, default=2000, help="cycles with an XEmbed tray")
    options = parser.parse_args()
    if "DBUS_SESSION_BUS_ADDRESS" not in os.environ:
        print("run this under dbus-run-session", file=sys.stderr)
        return 2
    app = os.path.abspath(options.app)
    if options.sni:
        run("StatusNotifierItem", app, options.sni)
    if options.xembed:
        run("XEmbed", app, options.xembed)
    return 0


if __name__ == "__main__":
    sys.exit(main())
