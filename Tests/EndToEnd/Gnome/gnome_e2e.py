#!/usr/bin/python3
"""End-to-end tests under the real GNOME Shell 43 on Xvfb.

Each case runs a GNOME session of its own: gnome-session (builtin) with GNOME Shell as its one component on an Xvfb
display, on a session bus whose configuration lists only the services the case needs (dconf, and the application
for D-Bus activation), and a private system bus with python-dbusmock's logind and the real upowerd. The home, the
settings and the extensions live in a throw-away folder. A probe extension installed there lets the test read where
GNOME Shell shows what; every click is a real pointer click through xdotool.

Usage: /usr/bin/python3 gnome_e2e.py CASE --app PATH --output DIR --extensions DIR --probe DIR
Exits 77 (skipped) only where GNOME Shell is not installed.
"""

import argparse
import functools
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

# The machinery the end-to-end suites share lives one folder up, wherever CTest runs this from; no compiled copy of
# it is left in the source tree.
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.dont_write_bytecode = True
import e2e_support  # noqa: E402
from desktop_support import LOGIND, SYSTEM_BUS_CONFIG  # noqa: E402
from e2e_support import Failure, check  # noqa: E402

SKIPPED = 77
EXTENSION_UUID = "corvane-website@quenmoor.com"
APPINDICATOR_UUID = "ubuntu-appindicators@ubuntu.com"
PROBE_UUID = "probe@tests.corvane-website.quenmoor.com"
PROBE = ("com.quenmoor.CorvaneWebsite.TestProbe", "/com/quenmoor/CorvaneWebsite/TestProbe",
         "com.quenmoor.CorvaneWebsite.TestProbe")
APP_SERVICE = "com.quenmoor.CorvaneWebsite"
SESSION_MANAGER = ("org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager")
APP_NAME = "Corvane Website"
# The screen the measurements were taken on.
SCREEN = "1280x720x24"
BAR_HEIGHT = 32
# The tray's orange, which the extension's filled cups are drawn in.
ORANGE = (255, 149, 0)

# GNOME Shell alone, without gnome-settings-daemon and the rest of a full session.
SESSION_FILE = """[GNOME Session]
Name=Corvane Website tests
RequiredComponents=org.gnome.Shell;
"""

# GNOME Shell on llvmpipe, on a machine building and testing at the same time, takes its time to come up; the
# waits give it plenty, and cost nothing while things work.
WAITING = {"timeout": 30.0}
wait_for = functools.partial(e2e_support.wait_for, **WAITING)


def dbus_module():
    import dbus
    return dbus


class GnomeWorld(e2e_support.World):
    """One case's GNOME session below a throw-away folder; `close()` stops every process by its id."""

    waiting = WAITING
    screen = SCREEN

    def __init__(self, options):
        kept = {name: value for name, value in os.environ.items()
                if name in ("PATH", "LANG", "TZ", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS")}
        super().__init__(tempfile.mkdtemp(prefix="corvane-gnome-"), os.path.abspath(options.app), kept)
        self.options = options
        self.output = options.output
        self.env.update({
            "XDG_CURRENT_DESKTOP": "GNOME",
            "XDG_SESSION_DESKTOP": "gnome",
            "XDG_SESSION_TYPE": "x11",
            "DESKTOP_SESSION": "gnome",
            # No system-wide autostart entries: the session runs the Shell and nothing else of the machine's.
            "XDG_CONFIG_DIRS": os.path.join(self.root, "xdg"),
            "XDG_DATA_DIRS": "/usr/local/share:/usr/share",
        })
        os.makedirs(self.env["XDG_CONFIG_DIRS"])
        self.system_bus = None
        # Processes the session bus started (D-Bus activation), stopped by their ids.
        self.activated_pids = []

    # Buses.

    def start_system_bus(self):
        """The system bus with logind's double and the real upowerd."""
        config = os.path.join(self.root, "system-bus.conf")
        with open(config, "w") as file:
            file.write(SYSTEM_BUS_CONFIG.format(directory=self.root))
        self.system_bus = self.start_bus("system-bus", ["--config-file=" + config], "DBUS_SYSTEM_BUS_ADDRESS")
        self.start_mock("logind", self.system_bus, ["--system", "--template", "logind"], LOGIND[0])
        self.start("upowerd", ["/usr/libexec/upowerd"])
        self.wait_for("upowerd on the system bus", lambda: self.system_bus.name_has_owner("org.freedesktop.UPower"))

    def start_session_bus(self):
        """The session bus, which can start dconf (the settings), GNOME Shell's notification service and the
        application (from the build tree)."""
        services = os.path.join(self.root, "services")
        os.makedirs(services)
        for service in ("ca.desrt.dconf", "org.gnome.Shell.Notifications"):
            shutil.copy(f"/usr/share/dbus-1/services/{service}.service", services)
        with open(os.path.join(services, APP_SERVICE + ".service"), "w") as file:
            file.write(f"[D-BUS Service]\nName={APP_SERVICE}\nExec={self.app}\n")
        # The tests' private bus, which starts nothing, with this one folder of services.
        with open(e2e_support.PRIVATE_BUS_CONFIG) as file:
            private = file.read()
        config = os.path.join(self.root, "session-bus.conf")
        with open(config, "w") as file:
            file.write(private.replace("<policy", f"<servicedir>{services}</servicedir>\n  <policy", 1))
        self.session_bus = self.start_bus("session-bus", ["--config-file=" + config], "DBUS_SESSION_BUS_ADDRESS")

    # GNOME.

    def install_extension(self, source, uuid):
        """Copies an extension's folder into the home's extensions, under its uuid."""
        shutil.copytree(source, os.path.join(self.data_home, "gnome-shell", "extensions", uuid))

    def gsettings(self, schema, key, value):
        result = self.x("gsettings", "set", schema, key, value)
        check(result.returncode == 0, f"gsettings set {schema} {key}: {result.stderr}")

    def start_gnome(self, extensions):
        """A GNOME session with the probe and `extensions` enabled; returns once the Shell has enabled them and
        shows the desktop rather than the overview."""
        self.install_extension(self.options.probe, PROBE_UUID)
        if EXTENSION_UUID in extensions:
            self.install_extension(os.path.join(self.options.extensions, "imports", EXTENSION_UUID), EXTENSION_UUID)
        enabled = [PROBE_UUID] + list(extensions)
        self.gsettings("org.gnome.shell", "enabled-extensions", json.dumps(enabled).replace('"', "'"))
        self.gsettings("org.gnome.shell", "disable-user-extensions", "false")
        # Menus and the overview open at once: a click lands on what the probe says is there.
        self.gsettings("org.gnome.desktop.interface", "enable-animations", "false")
        # The Shell warns once per home that without GDM the screen cannot lock; this home has been warned.
        shell_data = os.path.join(self.data_home, "gnome-shell")
        os.makedirs(shell_data, exist_ok=True)
        open(os.path.join(shell_data, "lock-warning-shown"), "w").close()
        sessions = os.path.join(self.config_home, "gnome-session", "sessions")
        os.makedirs(sessions)
        with open(os.path.join(sessions, "corvane-tests.session"), "w") as file:
            file.write(SESSION_FILE)
        self.start("gnome-session", ["gnome-session", "--builtin", "--session=corvane-tests"])
        self.wait_for("GNOME Shell with its extensions", lambda: self.session_bus.name_has_owner(PROBE[0]),
                      timeout=80)
        # Once started, the Shell shows the overview and tells root that it should not run a desktop: neither is what
        # a user sees once logged in, nor part of what the case looks at.
        self.wait_for("the Shell's start", lambda: self.probe("!Main.layoutManager._startingUp"))
        self.probe("Main.overview.hide(); Main.messageTray.getSources().forEach(s => s.destroy()); true")
        self.wait_for("the desktop", lambda: self.probe(
            "!Main.overview.visible && Main.messageTray.getSources().length === 0"))

    def probe(self, code):
        """Runs JavaScript in GNOME Shell through the probe and returns its value."""
        dbus = dbus_module()
        probe = dbus.Interface(self.session_bus.get_object(PROBE[0], PROBE[1]), PROBE[2])
        return json.loads(str(probe.Eval(code, timeout=30)))

    def screenshot(self, name, height=None, pointer_away=True):
        """The screen, or its top `height` rows, as `name` in the output folder; the pointer is moved off the bar
        first, so that no button shows as hovered."""
        if pointer_away:
            self.x("xdotool", "mousemove", "--sync", "640", "600")
        path = os.path.join(self.output, name)
        crop = ["-crop", f"1280x{height}+0+0"] if height else []
        result = self.x("import", "-window", "root", *crop, "+repage", path)
        check(result.returncode == 0, f"screenshot {name}: {result.stderr}")
        return path

    def focused_window_drawn(self):
        """True once the screen shows the window in front: the Shell may give it the keyboard a frame or two before
        it composites its first picture. Most of its rectangle then differs from the desktop beside it."""
        rect = self.probe("(r => [r.x, r.y, r.width, r.height])(global.display.focus_window.get_frame_rect())")
        x, y, width, height = rect
        path = self.screenshot(".window-drawn.png", pointer_away=False)
        outside = (x + width + 20, y + height // 2) if x + width + 20 < 1280 else (max(0, x - 20), y + height // 2)
        raw = subprocess.run(["convert", path, "-crop", f"1x1+{outside[0]}+{outside[1]}", "-depth", "8", "rgb:-"],
                             capture_output=True, check=True).stdout
        desktop = tuple(raw[:3])
        window = subprocess.run(["convert", path, "-crop", f"{width}x{height}+{x}+{y}", "+repage", path],
                                capture_output=True)
        check(window.returncode == 0, f"crop: {window.stderr}")
        return self.pixels_near(path, desktop, tolerance=8) < width * height // 2

    def focused_title(self):
        """The title of the window that has the keyboard, as GNOME Shell knows it; "" when none has."""
        return self.probe("global.display.focus_window?.get_title() ?? ''")

    def keys(self, *names):
        """Real key presses, to whichever window has the keyboard."""
        result = self.x("xdotool", "key", "--clearmodifiers", *names)
        check(result.returncode == 0, f"xdotool key: {result.stderr}")

    def pixels_near(self, path, colour, tolerance=40):
        """How many pixels of the picture at `path` are within `tolerance` of `colour` (r, g, b) in every
        channel."""
        raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
        return sum(1 for index in range(0, len(raw) - 2, 3)
                   if all(abs(raw[index + channel] - colour[channel]) <= tolerance for channel in range(3)))

    def click(self, x, y):
        """A real click: the pointer moves there, then the first button goes down and up."""
        result = self.x("xdotool", "mousemove", "--sync", str(int(x)), str(int(y)), "click", "1")
        check(result.returncode == 0, f"xdotool: {result.stderr}")

    # The application.

    def command(self, *arguments):
        """The command line of the running instance; its completed process."""
        return subprocess.run([self.app, *arguments], env=self.env, capture_output=True, text=True, timeout=60)

    def app_running(self):
        return self.session_bus.name_has_owner(APP_SERVICE)

    def app_property(self, name):
        dbus = dbus_module()
        item = self.session_bus.get_object(APP_SERVICE, "/com/quenmoor/CorvaneWebsite")
        return item.Get("com.quenmoor.CorvaneWebsite1", name, dbus_interface=dbus.PROPERTIES_IFACE)

    def adopt_activated_app(self):
        """The instance the session bus started: stopped by its id with the rest of the world."""
        dbus = dbus_module()
        bus = dbus.Interface(self.session_bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus"),
                             "org.freedesktop.DBus")
        pid = int(bus.GetConnectionUnixProcessID(APP_SERVICE))
        self.activated_pids.append(pid)
        return pid

    def close(self):
        # The bus's own children end before the bus: each is gone once its name is.
        for pid in self.activated_pids:
            try:
                os.kill(pid, signal.SIGTERM)
                e2e_support.wait_for("the activated application to end", lambda: not self.app_running(), timeout=10)
            except (ProcessLookupError, Failure):
                pass
        super().close()
        shutil.rmtree(self.root, ignore_errors=True)

    def session_inhibitors(self):
        """gnome-session's inhibitors: application id, reason and flags of each."""
        dbus = dbus_module()
        manager = dbus.Interface(self.session_bus.get_object(SESSION_MANAGER[0], SESSION_MANAGER[1]),
                                 SESSION_MANAGER[2])
        found = []
        for path in manager.GetInhibitors():
            inhibitor = dbus.Interface(self.session_bus.get_object(SESSION_MANAGER[0], path),
                                       "org.gnome.SessionManager.Inhibitor")
            found.append((str(inhibitor.GetAppId()), str(inhibitor.GetReason()), int(inhibitor.GetFlags())))
        return found


# What the probe runs in GNOME Shell: where an indicator is, what its open menu shows and where.
JS_HELPERS = r"""
const corvane = {
    box(actor) {
        const [x, y] = actor.get_transformed_position();
        const [width, height] = actor.get_transformed_size();
        return {x, y, width, height, visible: actor.is_mapped()};
    },
    indicator(role) {
        return Main.panel.statusArea[role] ?? null;
    },
    appIndicator() {
        for (const [role, indicator] of Object.entries(Main.panel.statusArea)) {
            if (role.startsWith('appindicator-') && indicator.accessible_name?.includes('Corvane'))
                return indicator;
        }
        for (const [role, indicator] of Object.entries(Main.panel.statusArea)) {
            if (role.startsWith('appindicator-') && indicator._indicator?.id === 'CorvaneWebsite')
                return indicator;
        }
        return null;
    },
    items(menu) {
        const found = [];
        for (const item of menu._getMenuItems()) {
            if (!item.label)
                continue;
            found.push({label: item.label.text, sensitive: item.sensitive, ...corvane.box(item)});
            if (item.menu && item.menu.isOpen)
                found.push(...corvane.items(item.menu));
        }
        return found;
    },
    labels(actor) {
        const found = [];
        const walk = a => {
            if (a instanceof imports.gi.St.Label && a.is_mapped())
                found.push(a.text);
            for (const child of a.get_children())
                walk(child);
        };
        walk(actor);
        return found;
    },
};
"""


def js(expression):
    """`expression` with the helpers in scope."""
    return JS_HELPERS + f"\n({expression});"


class Bar:
    """The indicator of one case in the top bar, found through the probe: ours by its role, the AppIndicator
    extension's by the application's name."""

    def __init__(self, world, finder):
        self.world = world
        self.finder = finder

    def state(self):
        """Where the indicator is, the texts of its labels, whether its menu is open, and the menu's items."""
        return self.world.probe(js(f"""(() => {{
            const indicator = {self.finder};
            if (!indicator)
                return null;
            return {{...corvane.box(indicator), labels: corvane.labels(indicator), open: indicator.menu.isOpen,
                     items: indicator.menu.isOpen ? corvane.items(indicator.menu) : [],
                     accessibleName: indicator.accessible_name ?? ''}};
        }})()"""))

    def placed(self):
        """The indicator's state once it is shown and laid out in the bar; None before."""
        state = self.state()
        return state if state and state["visible"] and (state["width"] or 0) > 0 else None

    def open_menu(self):
        state = self.world.wait_for("the indicator in the bar", self.placed)
        if not state["open"]:
            self.world.click(state["x"] + state["width"] / 2, state["y"] + state["height"] / 2)
        return self.world.wait_for("the indicator's menu open", lambda: (self.state() or {}).get("open")
                                   and self.state())

    def item(self, label):
        """The open menu's item with this text (its place on the screen), once it shows."""
        def found():
            for item in (self.state() or {}).get("items", []):
                if item["label"] == label and item["visible"]:
                    return item
            return None
        return self.world.wait_for(f"the menu item {label!r}", found)

    def choose(self, *path):
        """Opens the menu and clicks through `path`: submenus by their titles, then the item."""
        self.open_menu()
        for label in path:
            item = self.item(label)
            self.world.click(item["x"] + item["width"] / 2, item["y"] + item["height"] / 2)

    def labels(self):
        return (self.state() or {}).get("labels", [])


def status_line(world):
    result = world.command("--status")
    check(result.returncode == 0, f"--status failed: {result.stderr}")
    return result.stdout.strip()


def figure(name, value):
    """A measured figure, printed for the log (ctest -V) at once, so that a case ended from outside keeps it."""
    print(f"figure: {name}: {value}", flush=True)


# The cases.


def case_extension(world):
    """Our extension in GNOME Shell 43: the cup appears with the application, 30 minutes from its menu starts a
    session that --status sees and the label counts down, Stop ends it, Custom… and ShowCustomDuration open the
    application's dialog in front, Quit ends the application, and "Start Corvane Website" starts it again through
    D-Bus activation."""
    world.start_gnome([EXTENSION_UUID])
    bar = Bar(world, f"corvane.indicator('{EXTENSION_UUID}')")
    not_running = bar.open_menu()
    check([item["label"] for item in not_running["items"]] == [f"{APP_NAME} is not running", f"Start {APP_NAME}"],
          f"the menu without the application: {not_running['items']}")
    world.click(not_running["x"] + not_running["width"] / 2, not_running["y"] + not_running["height"] / 2)
    world.wait_for("the menu closed", lambda: not bar.state()["open"])

    launched = time.monotonic()
    world.start_app()
    # The application is in the bar when its own menu is: its state line is the first item.
    world.wait_for("the application's state in the bar",
                   lambda: bar.state()["accessibleName"] == "Sleep is allowed")
    figure("launch to the cup showing the application's state", f"{time.monotonic() - launched:.2f} s")
    idle = world.screenshot("gnome-extension-bar-idle.png", BAR_HEIGHT)
    check(world.pixels_near(idle, ORANGE) == 0, "an orange cup without a session")

    bar.choose("Keep Awake", "30 Minutes")
    world.wait_for("a session in --status", lambda: status_line(world).startswith("On, "))
    line = status_line(world)
    check(" left" in line and "started by hand" in line, f"--status: {line}")
    world.wait_for("the time left beside the cup", lambda: "30m" in bar.labels())
    check(bar.state()["accessibleName"] == "Keeping the computer awake", f"accessible name: {bar.state()}")
    # GNOME's session manager is asked to keep the session from idling, in the application's name.
    inhibitors = world.wait_for("gnome-session's inhibitor", lambda: [
        entry for entry in world.session_inhibitors() if "Corvane" in entry[0] or "Corvane" in entry[1]])
    check(all(entry[2] & 8 for entry in inhibitors), f"inhibitors without the idle flag: {inhibitors}")
    session = world.screenshot("gnome-extension-bar-session.png", BAR_HEIGHT)
    # The filled cup of a session, in the tray's orange.
    check(world.pixels_near(session, ORANGE) >= 20, "no orange cup during the session")
    # The menu shows the application's texts: the state line counts down while open.
    opened = bar.open_menu()
    first = opened["items"][0]["label"]
    check(first.startswith("Keeping awake: ") and first.endswith(" left"), f"the first line: {first}")
    world.wait_for("the first line counting down", lambda: bar.state()["items"][0]["label"] != first)
    world.screenshot("gnome-extension-menu-session.png", 360, pointer_away=False)
    bar.choose("Stop")
    world.wait_for("the session ended in --status", lambda: status_line(world).startswith("Off"))
    world.wait_for("the label gone", lambda: not any(label.endswith("m") for label in bar.labels()))

    # Custom… opens the application's own dialog in front: what is typed there starts the session.
    bar.choose("Keep Awake", "Custom…")
    world.wait_for("the custom duration dialog in front", lambda: world.focused_title() == APP_NAME)
    world.keys("ctrl+a")
    world.x("xdotool", "type", "--delay", "50", "20")
    world.keys("Return")
    world.wait_for("the 20 minutes typed in --status", lambda: status_line(world).startswith("On, 19:"))
    world.wait_for("20m beside the cup", lambda: "20m" in bar.labels())
    bar.choose("Stop")
    world.wait_for("the session ended", lambda: status_line(world).startswith("Off"))
    # The same dialog asked for over D-Bus: answered at once; while it is open the instance refuses other calls.
    dbus = dbus_module()
    app = world.session_bus.get_object(APP_SERVICE, "/com/quenmoor/CorvaneWebsite")
    app.ShowCustomDuration(dbus_interface="com.quenmoor.CorvaneWebsite1", timeout=30)
    world.wait_for("the dialog in front again", lambda: world.focused_title() == APP_NAME)
    try:
        app.Start(dbus.Int64(600), dbus_interface="com.quenmoor.CorvaneWebsite1", timeout=30)
        raise Failure("Start was taken while the dialog was open")
    except dbus.exceptions.DBusException as error:
        check(error.get_dbus_name() == "com.quenmoor.CorvaneWebsite1.Error.Busy", f"not refused as busy: {error}")
    world.keys("Escape")
    world.wait_for("the dialog closed", lambda: world.focused_title() != APP_NAME)
    check(status_line(world).startswith("Off"), "a cancelled dialog started a session")

    # A session from the command line shows at once, and its label counts down: 61 s are 2m, then 1m.
    app.Start(dbus.Int64(61), dbus_interface="com.quenmoor.CorvaneWebsite1")
    world.wait_for("2m beside the cup", lambda: "2m" in bar.labels())
    world.wait_for("1m beside the cup", lambda: "1m" in bar.labels(), timeout=15)
    bar.choose("Stop")
    world.wait_for("the session ended", lambda: status_line(world).startswith("Off"))

    bar.choose("Quit")
    world.wait_for("the application gone", lambda: not world.app_running())
    check(world.app_process.wait(timeout=30) == 0, "the application did not exit with 0")
    world.wait_for("the bar's offer to start it", lambda: any(
        item["label"] == f"Start {APP_NAME}" for item in bar.open_menu()["items"]))
    bar.choose(f"Start {APP_NAME}")
    world.wait_for("the application started by D-Bus activation", world.app_running)
    world.adopt_activated_app()
    world.wait_for("its state in the bar again", lambda: bar.state()["accessibleName"] == "Sleep is allowed")


def case_no_panel(world):
    """Stock GNOME Shell without any extension that shows tray icons: the application says so once, in a
    notification and in its settings window, and a second launch in the same login does not say it again."""
    world.start_gnome([])
    launched = time.monotonic()
    world.start_app()
    title = f"{APP_NAME} cannot show its icon"
    notifications = world.wait_for("the notification", lambda: world.probe(js(f"""
        Main.messageTray.getSources().flatMap(s => s.notifications)
            .filter(n => n.title === {json.dumps(title)}).map(n => n.bannerBodyText)""")), timeout=60)
    figure("launch to the notification", f"{time.monotonic() - launched:.2f} s")
    check("gnome-shell-extension-corvane-website" in notifications[0]
          and "AppIndicator and KStatusNotifierItem Support" in notifications[0], f"the remedy: {notifications}")
    window = world.wait_for("the settings window in front",
                            lambda: APP_NAME in world.focused_title() and world.focused_title())
    figure("the window in front", window)
    world.wait_for("the settings window on the screen", world.focused_window_drawn)
    world.screenshot("gnome-no-panel.png")
    # The session keeps working without a panel.
    check(world.command("--start", "30").returncode == 0, "--start without a panel")
    check(status_line(world).startswith("On, "), "--status without a panel")

    # Said once per login: the mark of it lives in the login's runtime folder, which goes with the login.
    check(os.path.exists(os.path.join(world.runtime, "com.quenmoor.CorvaneWebsite.no-panel-told")),
          "no mark in the runtime folder")


def case_appindicator(world):
    """GNOME Shell with the AppIndicator extension as a user installs it from Debian: the icon appears, 30 minutes
    chosen in its menu starts a session, the time left shows beside the icon, gnome-session lists the inhibitor,
    Stop ends it."""
    world.start_gnome([APPINDICATOR_UUID])
    world.wait_for("the StatusNotifier watcher", lambda: world.session_bus.name_has_owner(
        "org.kde.StatusNotifierWatcher"))
    bar = Bar(world, "corvane.appIndicator()")
    launched = time.monotonic()
    world.start_app()
    world.wait_for("the icon in the bar", bar.placed, timeout=60)
    figure("launch to the icon", f"{time.monotonic() - launched:.2f} s")
    world.screenshot("gnome-appindicator-bar-idle.png", BAR_HEIGHT)

    bar.choose("Keep Awake", "30 Minutes")
    world.wait_for("a session in --status", lambda: status_line(world).startswith("On, "))
    world.wait_for("the time left beside the icon", lambda: "30m" in bar.labels())
    inhibitors = world.wait_for("gnome-session's inhibitor", lambda: [
        entry for entry in world.session_inhibitors() if "Corvane" in entry[0] or "Corvane" in entry[1]])
    figure("gnome-session's inhibitors", inhibitors)
    world.screenshot("gnome-appindicator-bar-session.png", BAR_HEIGHT)
    bar.choose("Stop")
    world.wait_for("the session ended in --status", lambda: status_line(world).startswith("Off"))
    world.wait_for("the inhibitor released", lambda: not [
        entry for entry in world.session_inhibitors() if "Corvane" in entry[0] or "Corvane" in entry[1]])


CASES = {
    "extension": case_extension,
    "no_panel": case_no_panel,
    "appindicator": case_appindicator,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--app", required=True)
    parser.add_argument("--output", required=True)
    parser.add_argument("--extensions", required=True, help="the folder of the extension's builds")
    parser.add_argument("--probe", required=True, help="the probe extension's folder")
    options = parser.parse_args()
    for program in ("gnome-shell", "gnome-session", "Xvfb", "xdotool", "/usr/libexec/upowerd"):
        if not shutil.which(program):
            print(f"skipped: {program} is not installed (scripts/install-deps.sh test installs GNOME)")
            return SKIPPED
    os.makedirs(options.output, exist_ok=True)

    def interrupted(number, _frame):
        raise SystemExit(f"interrupted by signal {number}")

    signal.signal(signal.SIGTERM, interrupted)
    signal.signal(signal.SIGINT, interrupted)

    world = GnomeWorld(options)
    try:
        try:
            # GNOME Shell is the window manager.
            world.start_display(window_manager=False)
            world.start_system_bus()
            world.start_session_bus()
            CASES[options.case](world)
            return 0
        except Failure as failure:
            print(f"FAILED: {failure}", file=sys.stderr)
        except (Exception, SystemExit):  # noqa: BLE001 - any other error, or CTest's end of it, fails it as well
            traceback.print_exc()
        try:
            world.screenshot(f"gnome-{options.case}-failed.png")
        except Failure:
            pass
        for name in ("app", "gnome-session", "logind"):
            text = world.log(name)
            if text.strip():
                print(f"--- {name} log ---\n{text[-4000:]}", file=sys.stderr)
        return 1
    finally:
        world.close()


if __name__ == "__main__":
    sys.exit(main())
