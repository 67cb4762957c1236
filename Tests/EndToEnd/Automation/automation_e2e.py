#!/usr/bin/python3
"""End-to-end tests of the automation: the real CorvaneWebsite on a private desktop starts and stops sessions by
itself as real X clients (xclock, xeyes from x11-apps) are focused, unfocused and closed, and as windows enter and
leave fullscreen (wmctrl).

Each case runs in the world of the desktop suite: the session bus of the dbus-run-session this script runs under,
a private system bus with python-dbusmock's logind, a mocked screensaver and StatusNotifierWatcher (so that the
menu can be read and clicked over D-Bus), Xvfb with openbox, and a temporary home whose
$XDG_DATA_HOME/applications holds the desktop entries of the two clients. Every process started here is stopped
by its process id when the case ends.

Usage: dbus-run-session -- /usr/bin/python3 automation_e2e.py CASE --app PATH --output DIR
"""

import json
import os
import sys
import time

# The machinery the end-to-end suites share lives one folder up, wherever CTest runs this from; no compiled copy of
# it is left in the source tree.
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.dont_write_bytecode = True
import desktop_support  # noqa: E402
from desktop_support import World, app_inhibitors, click, settings_for, truthy, wait_for  # noqa: E402
from e2e_support import Failure, check  # noqa: E402

CLIENTS = {
    # desktop-entry ID: (program, WM_CLASS class, name). xclock and xeyes never take the focus; xcalc and xterm do.
    "org.example.Clock": ("xclock", "XClock", "Clock"),
    "org.example.Eyes": ("xeyes", "XEyes", "Eyes"),
    "org.example.Calculator": ("xcalc", "XCalc", "Calculator"),
    "org.example.Terminal": ("xterm", "XTerm", "Terminal"),
}


def ini_bytes(data):
    """A byte value as the settings file (Qt's INI format) keeps it: quoted, "@ByteArray(...)", with quotes and
    backslashes escaped. Only ASCII is written here."""
    text = data.decode("ascii").replace("\\", "\\\\").replace('"', '\\"')
    return f'"@ByteArray({text})"'


def rules_value(*rules):
    """The stored rule list for (identifier, condition) pairs, named as the desktop entries name them."""
    return ini_bytes(json.dumps([{"bundleIdentifier": identifier, "displayName": CLIENTS[identifier][2],
                                  "condition": condition} for identifier, condition in rules],
                                separators=(",", ":")).encode())


def write_desktop_entries(world):
    directory = os.path.join(world.data_home, "applications")
    os.makedirs(directory, exist_ok=True)
    for identifier, (program, window_class, name) in CLIENTS.items():
        with open(os.path.join(directory, identifier + ".desktop"), "w") as file:
            file.write(f"[Desktop Entry]\nType=Application\nName={name}\nExec={program}\n"
                       f"StartupWMClass={window_class}\n")


def start_automated(world, *rules, **settings):
    """The doubles, the desktop, the entries, and the application with the rules, launch behaviour "off" and the
    further `settings`."""
    world.start_doubles(watcher=True)
    world.start_display(tray=False)
    write_desktop_entries(world)
    world.write_settings(settings_for("off", appWatchRules=rules_value(*rules), **settings))
    world.start_app()
    return wait_for("the tray icon to register as a StatusNotifierItem", world.tray_item, timeout=10)


def start_client(world, identifier):
    """Starts a client and waits until the window manager manages its window; returns (process, window id)."""
    program, window_class, _ = CLIENTS[identifier]
    process = world.start(program, [program])
    try:
        window = wait_for(f"the {program} window", lambda: world.x("xdotool", "search", "--onlyvisible", "--class",
                                                                     window_class).stdout.split(), timeout=10)[0]
    except Failure as failure:
        unmapped = world.x("xdotool", "search", "--class", window_class).stdout.split()
        raise Failure(f"{failure}: {program} {'runs' if process.poll() is None else 'ended'}, its windows "
                      f"{unmapped}; the window manager manages {world.x('xprop', '-root', '_NET_CLIENT_LIST').stdout}")
    return process, window


def focus(world, window):
    """Activates a window through the window manager, as a click on it or a task bar would."""
    done = world.x("xdotool", "windowactivate", "--sync", window)
    check(done.returncode == 0, f"xdotool could not activate window {window}: {done.stderr}")
    # xdotool gives up waiting after a while without saying so.
    active = world.x("xdotool", "getactivewindow").stdout.strip()
    check(active == window, f"the window manager did not activate window {window}: {active} is active")


def menu_lines(world, item):
    _, entries = world.tray_menu(item)
    return [("---" if separator else label) for _, label, _, separator, _ in entries]


def held(world):
    return bool(app_inhibitors(world))


def case_frontmost(world):
    """A frontmost rule for xcalc: focusing it starts a session, focusing xterm ends it, a manual session is left
    alone."""
    item = start_automated(world, ("org.example.Calculator", "frontmost"))
    check(not held(world), "a session runs before any client is there")
    _, calculator = start_client(world, "org.example.Calculator")
    _, terminal = start_client(world, "org.example.Terminal")

    started = time.monotonic()
    focus(world, calculator)
    wait_for("the idle inhibitor after focusing xcalc", lambda: held(world), timeout=5)
    print(f"focusing xcalc started a session after {time.monotonic() - started:.2f} s")
    wait_for("the menu to say why", lambda: "Awake for Calculator" in menu_lines(world, item), timeout=5)
    settings = world.read_settings()
    check(not truthy(settings.get("savedSessionActive", "false")), "an automation session was saved for restoring")

    started = time.monotonic()
    focus(world, terminal)
    wait_for("the inhibitor to go after focusing xterm", lambda: not held(world), timeout=5)
    print(f"focusing xterm ended it after {time.monotonic() - started:.2f} s")
    wait_for("the menu to say what it waits for", lambda: "Waiting for Calculator" in menu_lines(world, item), timeout=5)

    focus(world, calculator)
    wait_for("a new session after focusing xcalc again", lambda: held(world), timeout=5)
    focus(world, terminal)
    wait_for("the inhibitor to go again", lambda: not held(world), timeout=5)

    # The user starts a session of their own: focus changes leave it alone.
    menu, entries = world.tray_menu(item)
    start_menu = next(children for _, label, _, _, children in entries if label == "Keep Awake")
    click(menu, next(identifier for identifier, label, _, _, _ in start_menu if label == "Until Stopped"))
    wait_for("the manual session", lambda: held(world) and truthy(world.read_settings().get("savedSessionActive")),
             timeout=5)
    for window in (calculator, terminal, calculator, terminal):
        focus(world, window)
        time.sleep(0.5)
        check(held(world), "the automation ended a session the user started")
    check(truthy(world.read_settings().get("savedSessionActive")), "the manual session is no longer saved")
    print("a manual session survived four focus changes")

    menu, entries = world.tray_menu(item)
    click(menu, next(identifier for identifier, label, _, _, _ in entries if label == "Stop"))
    wait_for("the inhibitor to go after Stop", lambda: not held(world), timeout=5)
    time.sleep(1)
    check(not held(world), "a session started again while xterm is frontmost")
    status = world.terminate_app()
    check(status == 0, f"the application ended with status {status} after SIGTERM")


def case_running(world):
    """A running rule for xclock: its launch starts a session, closing it ends the session."""
    item = start_automated(world, ("org.example.Clock", "running"))
    # xterm: a window that takes the focus (xclock and xeyes never do).
    _, terminal = start_client(world, "org.example.Terminal")
    time.sleep(1)
    check(not held(world), "xterm started a session")

    clock_process, clock = start_client(world, "org.example.Clock")
    started = time.monotonic()
    wait_for("the idle inhibitor after xclock started", lambda: held(world), timeout=5)
    print(f"launching xclock started a session after {time.monotonic() - started:.2f} s")
    # Being in the background does not matter to a running rule.
    focus(world, terminal)
    time.sleep(0.5)
    check(held(world), "focusing xterm ended the session of a running rule")
    check("Awake for Clock" in menu_lines(world, item), f"unexpected menu {menu_lines(world, item)}")

    World.stop(clock_process)
    started = time.monotonic()
    wait_for("the inhibitor to go after xclock was closed", lambda: not held(world), timeout=5)
    print(f"closing xclock ended it after {time.monotonic() - started:.2f} s")
    status = world.terminate_app()
    check(status == 0, f"the application ended with status {status} after SIGTERM")


def fullscreen(world, window, on):
    """Asks the window manager to put a window into fullscreen or out of it, as an application itself does."""
    done = world.x("wmctrl", "-i", "-r", window, "-b", ("add" if on else "remove") + ",fullscreen")
    check(done.returncode == 0, f"wmctrl could not change window {window}: {done.stderr}")


def case_fullscreen(world, setting=True):
    """With "preventWhileFullscreen" on, an xterm put into fullscreen starts a session and leaving fullscreen ends
    it; with the setting off nothing starts."""
    item = start_automated(world, preventWhileFullscreen="true" if setting else "false")
    _, terminal = start_client(world, "org.example.Terminal")
    _, calculator = start_client(world, "org.example.Calculator")
    time.sleep(1)
    check(not held(world), "a session runs before any window is fullscreen")
    if setting:
        check("Waiting for a fullscreen window" in menu_lines(world, item), f"menu {menu_lines(world, item)}")

    started = time.monotonic()
    fullscreen(world, terminal, True)
    if not setting:
        time.sleep(2)
        check(not held(world), "a fullscreen window started a session with the setting off")
        check(not any("fullscreen" in line for line in menu_lines(world, item)), "the menu names a setting that is off")
        print("with the setting off a fullscreen window started nothing")
        check(world.terminate_app() == 0, "the application did not end cleanly")
        return
    wait_for("the idle inhibitor after the window went fullscreen", lambda: held(world), timeout=5)
    print(f"fullscreen started a session after {time.monotonic() - started:.2f} s")
    wait_for("the menu to say why", lambda: "Awake while a window is fullscreen" in menu_lines(world, item), timeout=5)
    # Focus elsewhere does not matter: the window is still fullscreen.
    focus(world, calculator)
    time.sleep(0.5)
    check(held(world), "focusing another window ended the fullscreen session")

    started = time.monotonic()
    fullscreen(world, terminal, False)
    wait_for("the inhibitor to go after leaving fullscreen", lambda: not held(world), timeout=5)
    print(f"leaving fullscreen ended it after {time.monotonic() - started:.2f} s")

    # A fullscreen window that is closed ends the session too.
    fullscreen(world, calculator, True)
    wait_for("a session for the calculator in fullscreen", lambda: held(world), timeout=5)
    world.x("xdotool", "windowkill", calculator)
    wait_for("the inhibitor to go after the fullscreen window closed", lambda: not held(world), timeout=5)
    check(world.terminate_app() == 0, "the application did not end cleanly")


CASES = {
    "frontmost": case_frontmost,
    "running": case_running,
    "fullscreen": case_fullscreen,
    "fullscreen_off": lambda world: case_fullscreen(world, setting=False),
}


if __name__ == "__main__":
    sys.exit(desktop_support.main(CASES, ["app", "logind", "screensaver", "watcher"] +
                              [client[0] for client in CLIENTS.values()]))
