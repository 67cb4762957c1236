"""Machinery shared by the end-to-end suites.

A `World` holds the processes and files of one case below a root folder: a temporary home with the application's
settings file, private D-Bus daemons with python-dbusmock mocks on them, an Xvfb display with a window manager, the
tray item the application publishes over D-Bus, and the application itself. Every process it starts is stopped by
its process id when the world is closed.

The D-Bus bindings are imported only where a bus is used: a suite decides whether it can run at all before that.
"""

import os
import shutil
import signal
import subprocess
import sys
import time

PYTHON = "/usr/bin/python3"
MOCK_INTERFACE = "org.freedesktop.DBus.Mock"
WATCHER = ("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher")
ITEM_INTERFACE = "org.kde.StatusNotifierItem"
#: The configuration of every bus a test starts: nothing on it is started by activation, so that a desktop's services
#: installed on the machine never answer in place of the test's doubles.
PRIVATE_BUS_CONFIG = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "Support",
                                  "private-session-bus.conf")
MENU_INTERFACE = "com.canonical.dbusmenu"
#: The project's scripts: scripts/run.sh's helpers, which the tests share.
SCRIPTS = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "scripts")
#: The panel symbols the source tree holds, and their names once installed as symbolic icons.
ICONS = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "Resources", "icons")
SYMBOLS = ("cup.and.saucer", "cup.and.saucer.fill", "cup.and.heat.waves.fill")
HICOLOR_INDEX = """[Icon Theme]
Name=Hicolor
Comment=Fallback icon theme
Directories=scalable/apps

[scalable/apps]
MinSize=1
Size=128
MaxSize=256
Context=Applications
Type=Scalable
"""


def install_symbolic_icons(icons_root, source=ICONS):
    """Installs the panel symbols of the folder `source` as the install rules do, in a hicolor icon theme below
    `icons_root` (a share/icons folder)."""
    apps = os.path.join(icons_root, "hicolor", "scalable", "apps")
    os.makedirs(apps)
    with open(os.path.join(icons_root, "hicolor", "index.theme"), "w") as file:
        file.write(HICOLOR_INDEX)
    for symbol in SYMBOLS:
        shutil.copy(os.path.join(source, symbol + ".svg"),
                    os.path.join(apps, f"com.quenmoor.CorvaneWebsite.{symbol}-symbolic.svg"))


class Failure(Exception):
    """A check of the case did not hold."""


def check(condition, message):
    """Fails the case with `message` unless `condition` holds."""
    if not condition:
        raise Failure(message)


# Every wait is for something that must happen; how long it takes depends on the machine and its load (a small CI
# machine building with sanitizers at the same time), so the waits give it several times what a quiet machine needs.
# Waiting longer costs nothing while things work. CORVANE_E2E_PATIENCE changes the factor.
PATIENCE = float(os.environ.get("CORVANE_E2E_PATIENCE", "4"))


def wait_for(what, condition, timeout=15.0, interval=0.1, retry=Exception):
    """Polls `condition` until it returns a true value, which is returned; fails after `timeout` seconds (times the
    patience factor).

    An error of a kind in `retry` (a bus name not there yet, a file half made) counts as "not yet" and is named in
    the failure if the time runs out; any other error ends the wait at once."""
    deadline = time.monotonic() + timeout * PATIENCE
    last_error = None
    while time.monotonic() < deadline:
        try:
            value = condition()
            if value:
                return value
        except retry as error:
            last_error = error
        time.sleep(interval)
    raise Failure(f"timed out waiting for {what}" + (f" (last error: {last_error})" if last_error else ""))


class World:
    """The processes and files of one case below `root`; `close()` stops every process it started, newest first."""

    #: Options of the waits the world makes itself; a suite sets the same its cases wait with.
    waiting = {}
    #: The virtual screen: width x height x depth.
    screen = "800x600x24"

    def __init__(self, root, app, environment):
        """Prepares the home below `root`; the processes get `environment` with the home, locale and zone set."""
        self.root = root
        self.app = app
        self.processes = []  # (name, Popen), oldest first
        self.connections = []  # bus connections of the test itself, closed by close()
        self.addresses = {}  # each of those connections: the address of its bus
        self.home = os.path.join(self.root, "home")
        self.config_home = os.path.join(self.home, ".config")
        self.data_home = os.path.join(self.home, ".local", "share")
        self.runtime = os.path.join(self.root, "runtime")
        for directory in (self.config_home, self.data_home, self.runtime):
            os.makedirs(directory, mode=0o700, exist_ok=True)
        self.settings_path = os.path.join(self.config_home, "quenmoor", "CorvaneWebsite.conf")
        self.env = dict(environment)
        self.env.update({
            "HOME": self.home,
            "XDG_CONFIG_HOME": self.config_home,
            "XDG_DATA_HOME": self.data_home,
            "XDG_RUNTIME_DIR": self.runtime,
            "LANG": "C.UTF-8",
            "TZ": "UTC",
        })
        self.session_bus = None
        self.app_process = None

    def wait_for(self, what, condition, **options):
        """`wait_for` with the world's waiting options, which `options` override."""
        return wait_for(what, condition, **{**self.waiting, **options})

    # Processes.

    def start(self, name, arguments, **options):
        """Starts a process in the world's environment, its output in the log `name`; stdin is empty."""
        log = open(os.path.join(self.root, name + ".log"), "wb")
        process = subprocess.Popen(arguments, env=self.env, stdout=options.pop("stdout", log), stderr=log,
                                   stdin=subprocess.DEVNULL, **options)
        self.processes.append((name, process))
        return process

    @staticmethod
    def stop(process, timeout=10.0):
        """Stops one process by its id: SIGTERM, then SIGKILL after `timeout` seconds. Returns its exit status."""
        if process.poll() is None:
            os.kill(process.pid, signal.SIGTERM)
            try:
                process.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                os.kill(process.pid, signal.SIGKILL)
                process.wait()
        return process.returncode

    def close(self):
        """Stops every process started here, newest first, and closes the test's bus connections."""
        for _, process in reversed(self.processes):
            self.stop(process, timeout=5.0)
        for bus in reversed(self.connections):
            bus.close()

    def log(self, name):
        """What the process started as `name` wrote so far; empty if nothing."""
        try:
            with open(os.path.join(self.root, name + ".log"), "rb") as file:
                return file.read().decode(errors="replace")
        except OSError:
            return ""

    def x(self, *arguments):
        """Runs a command on the world's display and returns its completed process, output as text."""
        return subprocess.run(list(arguments), env=self.env, capture_output=True, text=True)

    # Buses and mocks.

    def connect(self, address):
        """A connection of the test itself to the bus at `address`."""
        import dbus
        bus = dbus.bus.BusConnection(address)
        self.connections.append(bus)
        self.addresses[bus] = address
        return bus

    def wait_for_name(self, bus, name, what=None, timeout=15.0):
        """Waits until `name` has an owner on `bus`, as the bus announces it (NameOwnerChanged, which gdbus wait
        watches); fails after `timeout` seconds (times the patience factor)."""
        done = subprocess.run(["gdbus", "wait", "--address", self.addresses[bus], "--timeout",
                               str(round(timeout * PATIENCE)), name], capture_output=True, text=True)
        check(done.returncode == 0, f"timed out waiting for {what or name + ' on the bus'}" +
              (f" ({done.stderr.strip()})" if done.stderr.strip() else ""))

    def start_bus(self, name, arguments, variable):
        """Starts a dbus-daemon with `arguments` (the tests' private configuration when they name none), names its
        address in the environment `variable` and returns the test's connection to it."""
        if not any(argument.startswith("--config-file") for argument in arguments):
            arguments = ["--config-file=" + PRIVATE_BUS_CONFIG] + list(arguments)
        daemon = self.start(name, ["dbus-daemon"] + arguments + ["--nofork", "--print-address=1"],
                            stdout=subprocess.PIPE)
        address = daemon.stdout.readline().decode().strip()
        check(address, f"the bus for {variable} printed no address")
        self.env[variable] = address
        return self.connect(address)

    def start_mock(self, name, bus, arguments, service):
        """Starts python-dbusmock with `arguments` and waits until it owns `service` on `bus`."""
        self.start(name, [PYTHON, "-m", "dbusmock"] + arguments)
        self.wait_for_name(bus, service)

    @staticmethod
    def mock(bus, triple):
        """The mock control interface of the object named by (service, path, interface) on `bus`."""
        import dbus
        return dbus.Interface(bus.get_object(triple[0], triple[1]), MOCK_INTERFACE)

    def start_status_notifier_watcher(self):
        """A watcher that says a host is present, so that Qt publishes the tray icon and its menu over D-Bus."""
        import dbus
        self.start_mock("watcher", self.session_bus, ["--session"] + list(WATCHER), WATCHER[0])
        mock = self.mock(self.session_bus, WATCHER)
        mock.AddProperty(WATCHER[2], "IsStatusNotifierHostRegistered", dbus.Boolean(True))
        mock.AddProperty(WATCHER[2], "ProtocolVersion", dbus.Int32(0))
        mock.AddProperty(WATCHER[2], "RegisteredStatusNotifierItems", dbus.Array([], signature="s"))
        mock.AddMethod("", "RegisterStatusNotifierItem", "s", "", "")
        mock.AddMethod("", "RegisterStatusNotifierHost", "s", "", "")

    # The display.

    def start_display(self, window_manager=True):
        """Starts Xvfb on a free display, named in the environment, with openbox as window manager (so that a
        new window takes the focus and a menu opens as on a desktop) unless the case brings its own; returns once the
        window manager runs.

        The server does not reset when its last client leaves: a reset would drop what the test has set up on it,
        and kill a client that is just connecting."""
        read_end, write_end = os.pipe()
        xvfb = self.start("xvfb", ["Xvfb", "-displayfd", str(write_end), "-screen", "0", self.screen, "-nolisten",
                                   "tcp", "-noreset"], pass_fds=(write_end,))
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    break
                number += chunk
        check(number.strip(), "Xvfb did not report its display:\n" + self.log("xvfb")[-2000:])
        self.env["DISPLAY"] = ":" + number.decode().strip()
        if not window_manager:
            return
        openbox = self.start("openbox", ["openbox", "--sm-disable"])
        try:
            self.wait_for_root_window_property("_NET_SUPPORTING_WM_CHECK", "the window manager")
        except Failure as failure:
            ended = ", ".join(f"{name} ended with status {process.returncode}" for name, process in
                              (("Xvfb", xvfb), ("openbox", openbox)) if process.poll() is not None)
            raise Failure(f"{failure} ({ended or 'both still run'}); Xvfb said:\n{self.log('xvfb')[-2000:]}\n"
                          f"openbox said:\n{self.log('openbox')[-2000:]}")

    def wait_for_root_window_property(self, name, what, timeout=20.0):
        """Waits until the root window's property `name` names a window, as the X server announces it, and returns
        the window's id; fails after `timeout` seconds (times the patience factor) or when the display goes away."""
        if SCRIPTS not in sys.path:
            sys.path.insert(0, SCRIPTS)
        import x11_root_property  # the X bindings, only where a display is used

        try:
            return hex(x11_root_property.wait_for_root_window_property(self.env["DISPLAY"], name, timeout * PATIENCE))
        except x11_root_property.Unavailable as reason:
            raise Failure(f"{reason} waiting for {what}") from None

    # The tray item, read through the watcher.

    def tray_item(self):
        """The application's StatusNotifierItem object, once it has registered with the watcher; None before."""
        calls = self.mock(self.session_bus, WATCHER).GetMethodCalls("RegisterStatusNotifierItem")
        if not calls:
            return None
        return self.session_bus.get_object(str(calls[-1][1][0]), "/StatusNotifierItem")

    @staticmethod
    def tray_tooltip(item):
        """The title and the text of the tray item's tooltip."""
        import dbus
        tooltip = item.Get(ITEM_INTERFACE, "ToolTip", dbus_interface=dbus.PROPERTIES_IFACE)
        return str(tooltip[2]), str(tooltip[3])

    def tray_menu(self, item):
        """The tray item's exported menu object and its visible top-level entries, each as
        (id, label, enabled, is separator, children)."""
        import dbus
        menu_path = item.Get(ITEM_INTERFACE, "Menu", dbus_interface=dbus.PROPERTIES_IFACE)
        menu = self.session_bus.get_object(item.bus_name, menu_path)
        _, root = menu.GetLayout(0, -1, dbus.Array([], signature="s"), dbus_interface=MENU_INTERFACE)

        def convert(node):
            identifier, properties, children = node
            return (int(identifier), str(properties.get("label", "")), bool(properties.get("enabled", True)),
                    str(properties.get("type", "")) == "separator", [convert(child) for child in children])

        visible = [child for child in root[2] if bool(child[1].get("visible", True))]
        return menu, [convert(child) for child in visible]

    # The application.

    def write_settings(self, values):
        """Writes the application's settings file with `values` in its general group."""
        os.makedirs(os.path.dirname(self.settings_path), exist_ok=True)
        with open(self.settings_path, "w") as file:
            file.write("[General]\n")
            for key, value in values.items():
                file.write(f"{key}={value}\n")

    def start_app(self):
        """Starts the application in the world."""
        self.app_process = self.start("app", [self.app])
        return self.app_process
