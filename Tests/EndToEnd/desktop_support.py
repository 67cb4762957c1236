"""The desktop the end-to-end suites run the tray application on, and the helpers they share.

A case's world: the session bus of the dbus-run-session the suite runs under, a private system bus with
python-dbusmock's logind on it, a mocked screensaver (and, where asked, a mocked StatusNotifierWatcher so that the
tray icon and its menu are published over D-Bus), an Xvfb display with openbox and trayer, and a temporary home with
a prepared settings file. Every process started here is stopped by its process id when the case ends, also when it
fails or is interrupted. `main` runs one case of a suite from the command line.
"""

import argparse
import functools
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import traceback

import dbus

import e2e_support
from e2e_support import MENU_INTERFACE, PATIENCE, Failure, check

APP_NAME = "Corvane Website"
LOGIND = ("org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager")
# The running instance's name and control interface on the session bus.
SERVICE = "com.quenmoor.CorvaneWebsite"
PATH = "/com/quenmoor/CorvaneWebsite"
INTERFACE = "com.quenmoor.CorvaneWebsite1"
SCREENSAVER = ("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver")

SYSTEM_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:tmpdir={directory}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow receive_sender="*"/>
    <allow eavesdrop="true"/>
  </policy>
</busconfig>
"""

# Only a bus error means "not yet" here: any other error in a condition is a fault of the case and ends it at once.
WAITING = {"timeout": 15.0, "retry": dbus.exceptions.DBusException}
wait_for = functools.partial(e2e_support.wait_for, **WAITING)


class World(e2e_support.World):
    """One case's world in a temporary folder of its own, removed by `close()`; the session bus is the one this
    script runs under."""

    waiting = WAITING

    def __init__(self, app, output):
        hidden = ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "QT_QPA_PLATFORMTHEME",
                  "XDG_CURRENT_DESKTOP", "SESSION_MANAGER")
        super().__init__(tempfile.mkdtemp(prefix="corvane-e2e-"), app,
                         {name: value for name, value in os.environ.items() if name not in hidden})
        self.output = output
        self.session_bus = self.connect(os.environ["DBUS_SESSION_BUS_ADDRESS"])
        self.system_bus = None

    def close(self):
        super().close()
        shutil.rmtree(self.root, ignore_errors=True)

    # Buses and mocks.

    def start_system_bus(self):
        config = os.path.join(self.root, "system-bus.conf")
        with open(config, "w") as file:
            file.write(SYSTEM_BUS_CONFIG.format(directory=self.root))
        self.system_bus = self.start_bus("system-bus", ["--config-file=" + config], "DBUS_SYSTEM_BUS_ADDRESS")

    def start_logind(self):
        self.start_mock("logind", self.system_bus, ["--system", "--template", "logind"], LOGIND[0])

    def start_screensaver(self):
        self.start_mock("screensaver", self.session_bus, list(SCREENSAVER), SCREENSAVER[0])
        mock = self.mock(self.session_bus, SCREENSAVER)
        mock.AddMethod("", "Inhibit", "ss", "u", "ret = 4242")
        mock.AddMethod("", "UnInhibit", "u", "", "")

    def start_doubles(self, screensaver=True, watcher=False):
        """The private system bus with logind on it; on the session bus the screensaver unless `screensaver` is
        false, and with `watcher` a StatusNotifierWatcher (a panel that shows status items over D-Bus)."""
        self.start_system_bus()
        self.start_logind()
        if screensaver:
            self.start_screensaver()
        if watcher:
            self.start_status_notifier_watcher()

    def inhibitors(self):
        manager = dbus.Interface(self.system_bus.get_object(LOGIND[0], LOGIND[1]), LOGIND[2])
        return [tuple(str(field) for field in entry[:4]) for entry in manager.ListInhibitors()]

    def screensaver_calls(self, method):
        return [[str(argument) if isinstance(argument, dbus.String) else int(argument) for argument in arguments]
                for _, arguments in self.mock(self.session_bus, SCREENSAVER).GetMethodCalls(method)]

    # The desktop.

    def start_display(self, tray=True, panel_colour=None, window_manager=True):
        """The display; with `tray`, trayer as an XEmbed tray, its panel in `panel_colour` (0xRRGGBB) if given."""
        super().start_display(window_manager)
        if not tray:
            return
        # trayer now and then starts without ever showing its window (about once in a hundred starts here), so a
        # panel that does not appear is started anew.
        for attempt in range(1, 4):
            colour = ["--transparent", "true", "--alpha", "0", "--tint", panel_colour] if panel_colour else [
                "--transparent", "false"]
            panel = self.start(f"trayer-{attempt}", ["trayer", "--edge", "top", "--align", "right", "--widthtype",
                                                     "request", "--height", "28", "--SetDockType", "true",
                                                     "--SetPartialStrut", "true", "--expand", "true"] + colour)
            try:
                wait_for("the tray's panel window", self.tray_manager_present, timeout=5 if attempt < 3 else 20)
                return
            except Failure:
                if attempt == 3:
                    raise
                self.stop(panel)

    def tray_manager_present(self):
        found = self.x("xdotool", "search", "--onlyvisible", "--class", "trayer")
        return found.returncode == 0 and found.stdout.strip()

    def app_windows(self, visible_only=True):
        """The application's X windows as (id, x, y, width, height), x and y on the screen."""
        arguments = ["xdotool", "search"] + (["--onlyvisible"] if visible_only else []) + [
            "--pid", str(self.app_process.pid)]
        windows = []
        for window in self.x(*arguments).stdout.split():
            geometry = self.window_geometry(window)
            if geometry:
                windows.append((window,) + geometry)
        return windows

    def window_geometry(self, window):
        """Where the X server has `window` on the screen, as (x, y, width, height); None once it is gone. (xdotool
        adds a window's offset in its parent once more, which for a window in a frame or a panel is not nothing.)"""
        info = self.x("xwininfo", "-id", window).stdout
        values = {key.strip(): int(value) for key, _, value in (line.partition(":") for line in info.splitlines())
                  if value.strip().lstrip("-").isdigit()}
        names = ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")
        return tuple(values[name] for name in names) if all(name in values for name in names) else None

    def screenshot(self, name):
        """Captures the whole screen; returns (png path, image) where image is (width, height, rgb bytes)."""
        ppm = os.path.join(self.root, name + ".ppm")
        png = os.path.join(self.output, name + ".png")
        check(self.x("import", "-window", "root", "-depth", "8", ppm).returncode == 0,
              "import could not capture the screen")
        check(self.x("convert", ppm, png).returncode == 0, "convert could not write " + png)
        return png, read_ppm(ppm)

    # The application.

    def read_settings(self):
        values = {}
        with open(self.settings_path) as file:
            for line in file:
                if "=" in line and not line.startswith("["):
                    key, value = line.rstrip("\n").split("=", 1)
                    values[key.strip()] = value.strip()
        return values

    def terminate_app(self):
        """Sends SIGTERM as a session manager would and returns the exit status."""
        os.kill(self.app_process.pid, signal.SIGTERM)
        try:
            return self.app_process.wait(timeout=15 * PATIENCE)
        except subprocess.TimeoutExpired:
            raise Failure(f"the application did not end within {15 * PATIENCE:g} s of SIGTERM")


def image_width(path):
    return int(subprocess.run(["identify", "-format", "%w", path], capture_output=True, text=True).stdout)


def read_ppm(path):
    with open(path, "rb") as file:
        data = file.read()
    # Header: magic, width, height, maximum value, each separated by white space (no comments from ImageMagick).
    fields = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
    check(fields, "not a binary PPM: " + path)
    width, height = int(fields.group(1)), int(fields.group(2))
    check(int(fields.group(3)) == 255, "expected 8 bits per channel in " + path)
    return width, height, data[fields.end():fields.end() + width * height * 3]


def pixel(image, x, y):
    width, _, rgb = image
    offset = (y * width + x) * 3
    return rgb[offset], rgb[offset + 1], rgb[offset + 2]


def is_orange(color):
    red, green, blue = color
    return red > 200 and 110 < green < 190 and blue < 80


def distance(first, second):
    return max(abs(a - b) for a, b in zip(first, second))


def truthy(text):
    return str(text).strip().lower() in ("true", "1", "yes")


def settings_for(launch_behavior, **extra):
    values = {"launchBehavior": launch_behavior, "preventDisplay": "true", "preventIdle": "true",
              "preventDisk": "false", "showRemaining": "true"}
    values.update(extra)
    return values


def app_inhibitors(world):
    return [entry for entry in world.inhibitors() if entry[1] == APP_NAME]


def click(menu, identifier):
    menu.Event(dbus.Int32(identifier), "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0),
               dbus_interface=MENU_INTERFACE)


def luminance(color):
    def channel(value):
        value /= 255
        return value / 12.92 if value <= 0.03928 else ((value + 0.055) / 1.055) ** 2.4
    red, green, blue = color
    return 0.2126 * channel(red) + 0.7152 * channel(green) + 0.0722 * channel(blue)


def contrast(first, second):
    lighter, darker = sorted((luminance(first), luminance(second)), reverse=True)
    return (lighter + 0.05) / (darker + 0.05)


def gdbus(world, method, *arguments):
    """Calls a method of the control interface with gdbus; returns the completed process."""
    return subprocess.run(["gdbus", "call", "--session", "--dest", SERVICE, "--object-path", PATH,
                           "--method", f"{INTERFACE}.{method}"] + list(arguments),
                          env=world.env, capture_output=True, text=True, timeout=30 * PATIENCE)


def main(cases, logs=("app", "logind", "screensaver", "watcher", "trayer"), world_type=None):
    """Runs the case named on the command line, of `cases`, in a world of its own (a `world_type`, the desktop's
    `World` by default); on a failure prints the end of the logs named in `logs`."""
    world_type = world_type or World
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(cases))
    parser.add_argument("--app", required=True)
    parser.add_argument("--output", required=True)
    options = parser.parse_args()
    os.makedirs(options.output, exist_ok=True)

    # CTest ends a test that runs too long with SIGTERM; turn it into an exception so the processes are stopped.
    def interrupted(number, _frame):
        raise SystemExit(f"interrupted by signal {number}")

    signal.signal(signal.SIGTERM, interrupted)
    signal.signal(signal.SIGINT, interrupted)

    if "DBUS_SESSION_BUS_ADDRESS" not in os.environ:
        print("run this under dbus-run-session", file=sys.stderr)
        return 2
    world = world_type(os.path.abspath(options.app), options.output)
    try:
        try:
            cases[options.case](world)
            return 0
        except Failure as failure:
            print(f"FAILED: {failure}", file=sys.stderr)
        except Exception:  # noqa: BLE001 - any other error fails the case as well, with its trace
            traceback.print_exc()
        for name in logs:
            text = world.log(name)
            if text.strip():
                print(f"--- {name} log ---\n{text[-3000:]}", file=sys.stderr)
        return 1
    finally:
        world.close()
