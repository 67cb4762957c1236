#!/usr/bin/python3
"""End-to-end tests of how the real CorvaneWebsite meets a desktop that lacks or loses services: a plain X11 desktop
without a screen saver service, a screen saver that refuses, a dialog of ours open while a script asks for work,
and services that die and come back during a session.

Each case runs in a world of the desktop suite (the session bus of the dbus-run-session this script runs under, a
private system bus with python-dbusmock's logind, Xvfb with openbox, a temporary home); the screen saver service,
where there is one, is a dbusmock template whose methods exist before it answers, and the notification service is
dbusmock's notification_daemon. Every process started here is stopped by its process id when the case ends.

Usage: dbus-run-session -- /usr/bin/python3 resilience_e2e.py CASE --app PATH --output DIR
"""

import ctypes
import json
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
# The machinery the end-to-end suites share lives one folder up, wherever CTest runs this from; no compiled copy of
# it is left in the source tree.
sys.path.insert(0, os.path.dirname(HERE))
sys.dont_write_bytecode = True
import desktop_support  # noqa: E402
from desktop_support import SCREENSAVER, SERVICE, app_inhibitors, click, gdbus, settings_for, wait_for  # noqa: E402
from e2e_support import PATIENCE, check  # noqa: E402
SCREENSAVER_TEMPLATE = os.path.join(os.path.dirname(os.path.dirname(HERE)), "Support", "dbusmock", "screensaver.py")
NOTIFICATIONS = ("org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications")
REFUSAL = "raise dbus.exceptions.DBusException('Inhibiting is switched off', name='org.freedesktop.DBus.Error.AccessDenied')"
DISPLAY_MISSING = "Display not kept awake"
# What the command line says of a display it lacks, in its own language whatever the instance's.
CLIENT_DISPLAY_MISSING = {"C.UTF-8": "Keeping the display awake failed.",
                          "de_DE.UTF-8": "Der Bildschirm konnte nicht wach gehalten werden."}
FAILURE_TITLE = "Corvane Website could not keep the computer awake."

# XScreenSaverQueryInfo's states.
SAVER_OFF, SAVER_ON = 0, 1


class XScreenSaverInfo(ctypes.Structure):
    _fields_ = [("window", ctypes.c_ulong), ("state", ctypes.c_int), ("kind", ctypes.c_int),
                ("til_or_since", ctypes.c_ulong), ("idle", ctypes.c_ulong), ("event_mask", ctypes.c_ulong)]


class XScreenSaver:
    """A client of the X server that stays connected for the whole case: the server forgets the saver's timeout
    when its last client leaves, so `xset` from a short-lived process would not last."""

    def __init__(self, display):
        self.x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
        self.xss = ctypes.cdll.LoadLibrary("libXss.so.1")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XSetScreenSaver.argtypes = [ctypes.c_void_p] + [ctypes.c_int] * 4
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xss.XScreenSaverAllocInfo.restype = ctypes.POINTER(XScreenSaverInfo)
        self.xss.XScreenSaverQueryInfo.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XScreenSaverInfo)]
        self.display = self.x11.XOpenDisplay(display.encode())
        check(self.display, f"cannot open the X display {display}")
        self.info = self.xss.XScreenSaverAllocInfo()

    def set_timeout(self, seconds):
        # Blanking preferred, exposures as the server likes.
        self.x11.XSetScreenSaver(self.display, seconds, 0, 1, 2)
        self.x11.XSync(self.display, 0)

    def state(self):
        self.xss.XScreenSaverQueryInfo(self.display, self.x11.XDefaultRootWindow(self.display), self.info)
        return self.info.contents.state

    def close(self):
        self.x11.XCloseDisplay(self.display)


def dialogs(world):
    """The application's visible windows but its tray icon (an XEmbed icon is a small window in the panel)."""
    return [window for window in world.app_windows() if window[3] > 100 or window[4] > 60]


def command(world, *arguments, timeout=30, language=None):
    """Runs the executable with `arguments` as a terminal would (in the locale `language`, else the world's); returns
    (status, stdout, stderr, seconds taken)."""
    began = time.monotonic()
    environment = dict(world.env, LANG=language) if language else world.env
    done = subprocess.run([world.app] + list(arguments), env=environment, capture_output=True, text=True,
                          timeout=timeout * PATIENCE)
    return done.returncode, done.stdout, done.stderr, time.monotonic() - began


def status_json(world):
    status, out, err, _ = command(world, "--status", "--json")
    check(status == 0, f"--status --json: status {status}, {err!r}")
    return json.loads(out)


def start_screensaver_service(world, name="screensaver", inhibit=None):
    arguments = ["--template", SCREENSAVER_TEMPLATE]
    if inhibit:
        arguments += ["--parameters", json.dumps({"inhibit": inhibit})]
    world.start_mock(name, world.session_bus, arguments, SCREENSAVER[0])


def start_notifications(world):
    world.start_mock("notifications", world.session_bus, ["--template", "notification_daemon"], NOTIFICATIONS[0])


def notifications(world):
    """The Notify calls so far, as (summary, body)."""
    calls = world.mock(world.session_bus, NOTIFICATIONS).GetMethodCalls("Notify")
    return [(str(arguments[3]), str(arguments[4])) for _, arguments in calls]


def start_instance(world, settings, watcher=False):
    world.start_doubles(screensaver=False, watcher=watcher)
    world.start_display(tray=not watcher)
    world.write_settings(settings)
    world.start_app()
    world.wait_for_name(world.session_bus, SERVICE, "the instance's name on the session bus")


# The cases.


def case_no_screensaver(world):
    """No screen saver service: a timed session keeps the X display on through the X server's own saver, with no
    alert; --status says the display is held; the saver starts again after the session ends."""
    start_instance(world, settings_for("off"))
    saver = XScreenSaver(world.env["DISPLAY"])
    try:
        done = gdbus(world, "Start", "30")
        check(done.returncode == 0, f"Start(30) failed: {done.returncode} {done.stderr!r}")
        state = status_json(world)
        check(state["active"] and "display" in state["held"] and not state["missing"],
              f"--status --json after the start: {state}")
        status, out, err, _ = command(world, "--status")
        check(status == 0 and "holding display" in out, f"--status printed {out!r} {err!r}")

        # Watched for 6 s, or up to a second before the session's end on a machine so slow that less is left.
        saver.set_timeout(2)
        began = time.time()
        watched_until = min(began + 6, state["endTime"] - 1)
        while time.time() < watched_until:
            check(saver.state() != SAVER_ON, "the X screen saver started during the session")
            time.sleep(0.2)
        watched = time.time() - began
        check(watched > 2, f"only {watched:.1f} s of the session were left to watch")
        check(not dialogs(world), f"a window opened: {dialogs(world)}")
        print(f"no screen saver service: the X saver (timeout 2 s) stayed off for {watched:.1f} s of the session; "
              f"{out.strip()!r}")

        wait_for("the session's end", lambda: not status_json(world)["active"], timeout=40)
        wait_for("the X screen saver to start after the session", lambda: saver.state() == SAVER_ON, timeout=10)
        check(not dialogs(world), f"a window opened: {dialogs(world)}")
        print("after the session the X saver started")
    finally:
        saver.close()


def case_automation_refused(world):
    """An automation start whose screen saver refuses opens no window and sends one notification; the session runs
    with what it holds and says what it lacks."""
    start_notifications(world)
    start_screensaver_service(world, inhibit=REFUSAL)
    # The schedule covers the whole day, so the automation starts a session at launch.
    start_instance(world, settings_for("off", scheduleEnabled="true", scheduleStartHour="0", scheduleStartMinute="0",
                                       scheduleEndHour="23", scheduleEndMinute="59"))
    wait_for("the automation's session", lambda: (lambda state: state["active"] and state["origin"] == "automation")(
        status_json(world)), timeout=15)
    shown = wait_for("a notification", lambda: notifications(world), timeout=10)
    # A little longer, for anything that would come after.
    time.sleep(3)
    shown = notifications(world)
    check(len(shown) == 1, f"notifications: {shown}")
    check(shown[0][0] == FAILURE_TITLE and "Inhibiting is switched off" in shown[0][1], f"the notification: {shown}")
    check(not dialogs(world), f"a window opened: {dialogs(world)}")
    state = status_json(world)
    check(state["held"] == ["system"] and DISPLAY_MISSING in state["missing"].get("display", ""),
          f"--status --json: {state}")
    print(f"one notification {shown[0]!r}, no window; held {state['held']}, missing {state['missing']}")

    # The same partial failure for a script: it succeeds, with one line on stderr per kind it lacks, and no window.
    # The line is the command line's own, in its terminal's language: never the instance's line.
    for language, line in CLIENT_DISPLAY_MISSING.items():
        status, out, err, _ = command(world, "--start", "10", language=language)
        check(status == 0 and err.splitlines() == [f"CorvaneWebsite: {line}"],
              f"--start 10 in {language}: {status}, {err!r}")
        check(not dialogs(world), f"a window opened: {dialogs(world)}")
        check(len(notifications(world)) == 1, f"notifications: {notifications(world)}")
        print(f"--start 10 in {language} exits 0 and says {err.strip()!r}")


def case_busy(world):
    """--start 10 while an alert of ours is open returns at once with the Busy message and exit 1, and nothing of it
    runs after the alert is dismissed."""
    start_screensaver_service(world, inhibit=REFUSAL)
    start_instance(world, settings_for("off"), watcher=True)
    item = wait_for("the tray icon to register as a StatusNotifierItem", world.tray_item, timeout=10)
    menu, entries = world.tray_menu(item)
    start_menu = next(entry for entry in entries if entry[1] == "Keep Awake")
    until_stopped = next(child for child in start_menu[4] if child[1] == "Until Stopped")
    click(menu, until_stopped[0])
    alert = wait_for("the alert of the refused start", lambda: dialogs(world), timeout=10)

    # The alert stays until the test answers it: a command that waited for it would never return.
    status, out, err, seconds = command(world, "--start", "10")
    check(status == 1 and "showing a dialog" in err and len(err.splitlines()) == 1,
          f"--start 10 during the alert: status {status}, {err!r}")
    check([window[0] for window in dialogs(world)] == [window[0] for window in alert],
          f"the alert did not stay open while --start 10 ran: {dialogs(world)}")
    print(f"--start 10 during the alert answered in {seconds:.2f} s: {err.strip()!r}")

    world.x("xdotool", "windowactivate", "--sync", alert[0][0])
    world.x("xdotool", "key", "--window", alert[0][0], "Return")
    wait_for("the alert to close", lambda: not dialogs(world), timeout=10)
    # The menu's own session, open-ended, is what runs; the refused 10 minutes never start.
    time.sleep(3)
    state = status_json(world)
    check(state["active"] and state["endTime"] == 0, f"after the alert: {state}")
    print(f"after the alert the session is the menu's: {state}")


def case_screensaver_restart(world):
    """The screen saver service restarted mid-session receives an Inhibit from the new instance at once (the X
    server's saver holds the display in between); a restarted logind holds the application's lock again."""
    start_screensaver_service(world)
    start_instance(world, settings_for("off"))
    status, out, err, _ = command(world, "--start", "10")
    check(status == 0, f"--start 10: status {status}, {err!r}")
    wait_for("the screen saver's Inhibit", lambda: world.screensaver_calls("Inhibit"), timeout=10)
    wait_for("a logind inhibitor", lambda: app_inhibitors(world), timeout=10)

    mock = next(process for name, process in world.processes if name == "screensaver")
    world.stop(mock)
    # Meanwhile the X server's own saver keeps the display on.
    state = status_json(world)
    check("display" in state["held"], f"without the screen saver: {state}")
    start_screensaver_service(world, name="screensaver-again")
    appeared = time.monotonic()
    # The application inhibits again as the service appears on the bus; the wait allows for a busy machine.
    wait_for("an Inhibit at the new screen saver", lambda: world.screensaver_calls("Inhibit"), timeout=5.0,
             interval=0.02)
    latency = time.monotonic() - appeared
    state = status_json(world)
    check("display" in state["held"] and not state["missing"], f"after the restart: {state}")
    print(f"the restarted screen saver received an Inhibit {latency:.3f} s after it owned its name")

    logind = next(process for name, process in world.processes if name == "logind")
    world.stop(logind)
    world.start_mock("logind-again", world.system_bus, ["--system", "--template", "logind"], desktop_support.LOGIND[0])
    wait_for("the application's lock at the restarted logind", lambda: app_inhibitors(world), timeout=5.0)
    print("the restarted logind holds the application's idle lock again")


CASES = {name[len("case_"):]: function for name, function in globals().items() if name.startswith("case_")}

if __name__ == "__main__":
    sys.exit(desktop_support.main(CASES, ("app", "logind", "screensaver", "screensaver-again", "notifications",
                                      "watcher", "trayer-1")))
