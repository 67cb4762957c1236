#!/usr/bin/python3
"""End-to-end tests of what the application does as the desktop around it comes and goes: a tray panel that starts
after it, termination whatever window or dialog is open, stored settings it cannot read, and a session bus that dies
under it. The real CorvaneWebsite runs in the desktop suite's world (Xvfb with openbox and trayer, private buses with
python-dbusmock's logind, screensaver and StatusNotifierWatcher).

Usage: dbus-run-session -- /usr/bin/python3 lifecycle_e2e.py CASE --app PATH --output DIR
"""

import json
import os
import signal
import subprocess
import sys
import time


# The machinery the end-to-end suites share lives one folder up, the settings suite's world one folder over; no
# compiled copy of them is left in the source tree.
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "Settings"))
sys.path.insert(0, os.path.dirname(HERE))
sys.dont_write_bytecode = True
import desktop_support  # noqa: E402
import settings_e2e  # noqa: E402
from desktop_support import SERVICE, click, settings_for, truthy, wait_for  # noqa: E402
from e2e_support import PATIENCE, Failure, check  # noqa: E402

# 9999-12-31 23:59:59 UTC, the latest end a session can have.
LATEST_END = 253402300799
# A rule list as the application writes it, but for one trailing comma: it does not read as a list.
UNREADABLE_RULES = ('"@ByteArray([{\\"bundleIdentifier\\":\\"org.example.Editor\\",\\"condition\\":\\"running\\",'
                    '\\"displayName\\":\\"Editor\\"},])"')


class World(settings_e2e.World):
    """The settings suite's world (a screen tall enough for the settings window)."""

    def watcher_process(self):
        """The newest StatusNotifierWatcher mock started in this world."""
        return [process for name, process in self.processes if name == "watcher"][-1]

    def embedded_icons(self):
        """The application's windows of a tray icon's size: its XEmbed icon in trayer."""
        return [window for window in self.app_windows() if window[4] <= 40]

    def wait_for_exit(self, what):
        """The exit status, once the application has ended; fails if it has not after a generous wait."""
        try:
            return self.app_process.wait(timeout=15 * PATIENCE)
        except subprocess.TimeoutExpired:
            raise Failure(f"the application did not end after {what}")


def uninhibited(world):
    """True once the application has given the screensaver its cookie back: only its termination handler does that
    on the way out, so an application that merely died would never call it."""
    return [4242] in world.screensaver_calls("UnInhibit")


def start_session_with_settings_window(world, watcher=False):
    """A running manual session and the settings window open in front; returns the window."""
    world.start_doubles(watcher=watcher)
    world.start_display(tray=not watcher)
    world.write_settings(settings_for("alwaysOn"))
    world.start_app_with(["--show-settings"])
    wait_for("the screensaver's Inhibit call", lambda: world.screensaver_calls("Inhibit"), timeout=10)
    window = wait_for("the settings window", world.settings_windows, timeout=15)[0][0]
    settings_e2e.settle(world, window)
    return window


# The cases.


def case_tray_watcher_late(world):
    """A StatusNotifierWatcher that appears 4 s after launch gets the item registered, with its menu; when it goes
    away the icon is back in the XEmbed tray, and a watcher that comes back (a panel restarted) gets the item
    again, whose menu still works."""
    world.start_doubles()
    world.start_display(tray=True)
    world.write_settings(settings_for("off"))
    world.start_app()
    wait_for("the icon in the XEmbed tray", world.embedded_icons, timeout=10)
    time.sleep(4)

    appeared = time.monotonic()
    world.start_status_notifier_watcher()
    item = wait_for("the item to register with the late watcher", world.tray_item, timeout=10)
    print(f"registered {time.monotonic() - appeared:.2f} s after the watcher was started")
    _, entries = world.tray_menu(item)
    labels = [entry[1] for entry in entries]
    check("Quit" in labels and "Settings…" in labels, f"the registered item's menu reads {labels}")
    wait_for("the XEmbed icon to leave the tray", lambda: not world.embedded_icons(), timeout=10)
    print(f"registered with the watcher that appeared 4 s after launch; menu {labels}")

    world.stop(world.watcher_process())
    wait_for("the icon to come back to the XEmbed tray", world.embedded_icons, timeout=10)
    print("the watcher went away: the icon is back in the XEmbed tray")

    world.start_status_notifier_watcher()
    item = wait_for("the item to register with the new watcher", world.tray_item, timeout=10)
    menu, entries = world.tray_menu(item)
    quit_item = next(identifier for identifier, label, _, _, _ in entries if label == "Quit")
    click(menu, quit_item)
    status = world.wait_for_exit("Quit was chosen in the menu of the re-registered item")
    check(status == 0, f"the application ended with status {status}")
    print("registered again with a new watcher; its menu's Quit ended the application")


def quit_with_settings_window(number):
    """The case for one termination signal."""
    name = signal.Signals(number).name

    def case(world):
        """The signal ends the application through its quit path (the screensaver's cookie given back, the saved
        session kept) while the settings window is open."""
        start_session_with_settings_window(world)
        sent = time.monotonic()
        os.kill(world.app_process.pid, number)
        status = world.wait_for_exit(f"{name} with the settings window open")
        # Reported, not asserted: how long it takes depends on the machine's load.
        print(f"{name}: ended {time.monotonic() - sent:.2f} s after the signal")
        check(status == 0, f"the application ended with status {status} after {name}")
        check(uninhibited(world), f"{name}: the application ended without giving the screensaver its cookie back")
        check(truthy(world.read_settings().get("savedSessionActive")), f"{name}: the saved session was cleared")
        print(f"{name} with the settings window open: exit 0 through the quit path")

    return case


def case_quit_with_modal_dialog(world):
    """With the settings window open and the custom-duration dialog in front of it, the tray menu's Quit ends the
    application through its quit path."""
    start_session_with_settings_window(world, watcher=True)
    item = wait_for("the tray icon to register", world.tray_item, timeout=10)
    menu, entries = world.tray_menu(item)
    # The running session shows Stop; stopping it brings back the Start submenu with its Custom… item.
    stop = next(identifier for identifier, label, _, _, _ in entries if label == "Stop")
    click(menu, stop)

    def custom_item():
        _, now = world.tray_menu(item)
        start = next((entry for entry in now if entry[1] == "Keep Awake"), None)
        return start and next((child[0] for child in start[4] if child[1] == "Custom…"), None)

    click(menu, wait_for("the Custom… item", custom_item, timeout=10))
    dialog = wait_for("the custom-duration dialog",
                      lambda: [w for w in world.app_windows() if (w[3], w[4]) != settings_e2e.WINDOW_SIZE and
                               w[4] > 40], timeout=10)[0]
    print(f"the custom-duration dialog {dialog[0]} is open over the settings window")
    _, entries = world.tray_menu(item)
    click(menu, next(identifier for identifier, label, _, _, _ in entries if label == "Quit"))
    status = world.wait_for_exit("Quit was chosen with a modal dialog open")
    check(status == 0, f"the application ended with status {status}")
    print("Quit with a modal dialog open: exit 0")


def case_unreadable_rules_kept(world):
    """A stored rule list that cannot be read (one trailing comma), beside an older single-application setting,
    survives a launch and a checkbox click byte for byte."""
    settings_e2e.start_desktop(world)
    world.write_settings(settings_for("off", preventDisplay="true", appWatchRules=UNREADABLE_RULES,
                                      appBundleID="org.example.Old"))

    def rules_line():
        with open(world.settings_path, "rb") as file:
            return [line for line in file.read().split(b"\n") if line.startswith(b"appWatchRules=")]

    before = rules_line()
    world.start_app_with(["--show-settings"])
    window = wait_for("the settings window", world.settings_windows, timeout=15)[0][0]
    settings_e2e.settle(world, window)
    check(rules_line() == before, f"the launch changed the stored rules: {rules_line()}")
    check(world.read_settings().get("appBundleID") == "org.example.Old", "the older setting was migrated over them")

    _, image, _, _ = settings_e2e.photograph(world, window, "unreadable-rules")
    display_y = settings_e2e.checkboxes(image)[0][0]
    world.x("xdotool", "mousemove", "--window", window, "30", str(display_y), "click", "1")
    wait_for("the click to be written", lambda: world.read_settings().get("preventDisplay") == "false"
             and "lowBatteryThreshold" in world.read_settings(), timeout=5)
    check(rules_line() == before, f"the click changed the stored rules: {before} became {rules_line()}")
    print(f"the unreadable rules survived the launch and a click: {before[0][:60]!r}…")
    status = world.terminate_app()
    check(status == 0, f"the application ended with status {status} after SIGTERM")


def case_bus_loss_ends_the_instance(world):
    """An instance whose session bus dies can no longer be reached, and its lock file would keep any new one out: it
    ends, says why in one line, and gives back what it holds (its logind inhibitor here); a launch on a new bus then
    starts and owns the name there."""
    world.start_doubles(screensaver=False)
    world.start_display(tray=True)
    world.write_settings(settings_for("alwaysOn"))
    first_bus = world.start_bus("first-session-bus", [], "DBUS_SESSION_BUS_ADDRESS")
    first = world.start_app()
    world.wait_for_name(first_bus, SERVICE, "the instance's name on its bus")
    wait_for("the session's logind inhibitor", lambda: desktop_support.app_inhibitors(world), timeout=15)
    world.stop([process for name, process in world.processes if name == "first-session-bus"][-1])
    try:
        status = first.wait(timeout=30 * PATIENCE)
    except subprocess.TimeoutExpired:
        raise Failure(f"the instance still runs after its bus died: {world.log('app')!r}")
    said = [line for line in world.log("app").splitlines() if "session bus" in line]
    check(status == 1 and len(said) == 1, f"the instance ended with status {status}, saying {said}")
    check(not desktop_support.app_inhibitors(world), "the logind inhibitor is still held")

    second_bus = world.start_bus("second-session-bus", [], "DBUS_SESSION_BUS_ADDRESS")
    second = world.start("second", [world.app])
    wait_for("the new instance's name on the new bus", lambda: second_bus.name_has_owner(SERVICE), timeout=15)
    check(second.poll() is None, f"the new instance ended: {world.log('second')!r}")
    print(f"the instance left its dead bus with status {status}: {said[0]!r}; a new one started on a new bus")


def case_lock_folder_unwritable(world):
    """A lock folder that cannot be written is not "already running": the one launch runs and says why in one
    line."""
    world.start_display(tray=True)
    world.write_settings(settings_for("off"))
    # A regular file as the runtime folder: no one, root included, can make the lock below it.
    blocked = os.path.join(world.root, "runtime-is-a-file")
    with open(blocked, "w") as file:
        file.write("not a folder\n")
    world.env["XDG_RUNTIME_DIR"] = blocked
    world.env["XDG_CACHE_HOME"] = os.path.join(blocked, "cache")
    world.env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + os.path.join(world.root, "no-bus-here")
    app = world.start_app()
    wait_for("the warning about the lock file", lambda: "lock" in world.log("app"), timeout=15)
    time.sleep(1)
    check(app.poll() is None, f"the application ended: {world.log('app')!r}")
    lines = [line for line in world.log("app").splitlines() if "lock" in line]
    check(len(lines) == 1 and "already running" not in lines[0], f"the application said {lines}")
    print(f"ran without the lock file, saying: {lines[0]!r}")


def status_json(world):
    """The running instance's state as `--status --json` prints it."""
    done = subprocess.run([world.app, "--status", "--json"], env=world.env, capture_output=True, text=True,
                          timeout=30 * PATIENCE)
    check(done.returncode == 0, f"--status --json ended with {done.returncode}: {done.stderr!r}")
    return json.loads(done.stdout)


def case_longest_session_extended(world):
    """The longest session the command line takes, extended, goes on and ends at the latest end date; after a
    restart it is resumed."""
    world.start_doubles()
    world.start_display(tray=True)
    world.write_settings(settings_for("restore"))
    world.start_app()
    world.wait_for_name(world.session_bus, SERVICE, "the instance's name on the session bus")
    for arguments in (["--start", "153722867280912930"], ["--extend"]):
        done = subprocess.run([world.app] + arguments, env=world.env, capture_output=True, text=True,
                              timeout=30 * PATIENCE)
        check(done.returncode == 0, f"{arguments} ended with {done.returncode}: {done.stderr!r}")
    # Long enough for a stop timer that fires at once to have ended the session.
    time.sleep(3)
    state = status_json(world)
    check(state.get("active") and state.get("endTime") == LATEST_END, f"after --extend: {state}")
    print(f"extended, still running, ending at {state['endTime']}")

    status = world.terminate_app()
    check(status == 0, f"the application ended with status {status} after SIGTERM")
    world.start_app()
    world.wait_for_name(world.session_bus, SERVICE, "the new instance's name on the session bus")
    state = wait_for("the saved session to be resumed", lambda: (lambda now: now if now.get("active") else None)(
        status_json(world)), timeout=10)
    check(state.get("endTime") == LATEST_END, f"resumed with another end: {state}")
    print("resumed at the next launch with the same end")


CASES = {
    "longest_session_extended": case_longest_session_extended,
    "lock_folder_unwritable": case_lock_folder_unwritable,
    "quit_with_modal_dialog": case_quit_with_modal_dialog,
    "quit_sighup_with_settings_window": quit_with_settings_window(signal.SIGHUP),
    "quit_sigint_with_settings_window": quit_with_settings_window(signal.SIGINT),
    "quit_sigterm_with_settings_window": quit_with_settings_window(signal.SIGTERM),
    "bus_loss_ends_the_instance": case_bus_loss_ends_the_instance,
    "tray_watcher_late": case_tray_watcher_late,
    "unreadable_rules_kept": case_unreadable_rules_kept,
}


if __name__ == "__main__":
    sys.exit(desktop_support.main(CASES, ("app", "logind", "screensaver", "watcher", "trayer-1"), World))
