"""The desktops of the host cases, each a world of the desktop suite with the real programs of one desktop in it.

Every desktop runs on a session bus of its own whose configuration names one services folder, made for the case,
holding only the activatable helpers that desktop needs: the services the machine has installed for other desktops
can never start here, and nothing installed for these desktops can start on the other suites' buses. The system bus
has python-dbusmock's logind and a real upowerd.

A desktop world knows how to start its programs, where its panel is, how a user clicks and hovers on it, how to
turn its panel light or dark, and what its own inhibit service lists.
"""

import json
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "Desktop"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "Wayland"))
sys.dont_write_bytecode = True
import desktop_e2e  # noqa: E402
import desktop_support  # noqa: E402
import screen  # noqa: E402
import wayland_e2e  # noqa: E402
from desktop_e2e import USER_MANAGER  # noqa: E402
from e2e_support import check  # noqa: E402

SESSION_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <servicedir>{services}</servicedir>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""
INSTALLED_SERVICES = "/usr/share/dbus-1/services"
UPOWERD = "/usr/libexec/upowerd"
WATCHER = ("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher")


class HostWorld(desktop_support.World):
    """What every desktop has: its buses, the system services, the pictures of its screen and a pointer."""

    screen = "1280x720x24"
    #: Programs the desktop needs; the case is skipped, saying which, when one is missing.
    programs = ()
    #: Activatable services of the machine's own that the desktop's session bus may start, by bus name.
    services = ()
    #: Whether the panel shows the item's tooltip.
    tooltips = True
    #: Whether the desktop runs something that keeps the display on when asked.
    holds_display = True
    #: The colour of the panel as the desktop starts, and the other one.
    schemes = ("light", "dark")

    #: The logs printed when the case fails.
    logs = ("app", "session-bus", "upowerd")

    @classmethod
    def missing_program(cls):
        """The first program of the desktop that is not installed; None when all are."""
        return next((program for program in (UPOWERD,) + tuple(cls.programs) if not shutil.which(program)), None)

    # Buses and services.

    def start_host_bus(self):
        """The desktop's own session bus, for the desktop and the application alike."""
        folder = os.path.join(self.root, "services")
        os.makedirs(folder)
        for name in self.services:
            shutil.copy(os.path.join(INSTALLED_SERVICES, name + ".service"), folder)
        config = os.path.join(self.root, "session-bus.conf")
        with open(config, "w") as file:
            file.write(SESSION_BUS_CONFIG.format(services=folder))
        # The bus this script runs under is left alone: nothing of the desktop or the application talks to it.
        self.session_bus = self.start_bus("session-bus", ["--config-file=" + config], "DBUS_SESSION_BUS_ADDRESS")

    def share_environment(self, *names):
        """Hands the named variables of the world to the services the desktop's bus starts, as a desktop session
        does once its display is up."""
        import dbus
        bus = dbus.Interface(self.session_bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus"),
                             "org.freedesktop.DBus")
        bus.UpdateActivationEnvironment({name: self.env[name] for name in names if name in self.env})

    def start_system_services(self):
        self.start_system_bus()
        self.start_logind()
        self.start("upowerd", [UPOWERD])
        self.wait_for("upowerd on the system bus", lambda: self.system_bus.name_has_owner("org.freedesktop.UPower"))
        self.start_mock("user-manager", self.session_bus, ["--session", "--template", USER_MANAGER],
                        "org.freedesktop.systemd1")

    def registered_item(self):
        """(bus name, object path) of the one item the desktop's watcher has registered; None before."""
        import dbus
        watcher = self.session_bus.get_object(WATCHER[0], WATCHER[1])
        items = watcher.Get(WATCHER[2], "RegisteredStatusNotifierItems", dbus_interface=dbus.PROPERTIES_IFACE)
        if not items:
            return None
        check(len(items) == 1, f"the watcher lists {list(items)}")
        service, _, path = str(items[0]).partition("/")
        return service, "/" + path if path else "/StatusNotifierItem"

    def status(self):
        """The application's own account of its session: `CorvaneWebsite --status --json`."""
        done = subprocess.run([self.app, "--status", "--json"], env=self.env, capture_output=True, text=True,
                              timeout=60)
        check(done.returncode == 0, f"--status --json ended with status {done.returncode}: {done.stderr}")
        return json.loads(done.stdout)

    # The screen and the pointer: X11 here, a Wayland desktop replaces these.

    def grab(self):
        done = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], env=self.env,
                              capture_output=True, check=True)
        return screen.read_ppm(done.stdout)

    pointer_at = None

    def move(self, x, y):
        # xdotool's --sync waits for the pointer to move, for many seconds when it is there already.
        if self.pointer_at != (x, y):
            check(self.x("xdotool", "mousemove", "--sync", str(x), str(y)).returncode == 0, "xdotool could not move")
            self.pointer_at = x, y

    def click(self, x, y, button="left"):
        self.move(x, y)
        check(self.x("xdotool", "click", "3" if button == "right" else "1").returncode == 0, "xdotool could not click")

    def key(self, name):
        check(self.x("xdotool", "key", name).returncode == 0, f"xdotool could not press {name}")

    def screen_size(self):
        width, height, _ = self.screen.split("x")
        return int(width), int(height)


class PlasmaWorld(HostWorld):
    """KDE Plasma 5 on X11: KWin, plasmashell with a panel that holds only the system tray, kded (whose module is
    the StatusNotifierWatcher), ksmserver (the screen locker's org.freedesktop.ScreenSaver) and PowerDevil."""

    programs = ("kwin_x11", "plasmashell", "kded5", "ksmserver", "/usr/lib/x86_64-linux-gnu/libexec/org_kde_powerdevil",
                "plasma-apply-colorscheme", "plasma-apply-desktoptheme")
    services = ("org.kde.ActivityManager",)
    logs = HostWorld.logs + ("kwin", "kded", "ksmserver", "powerdevil", "plasmashell")
    inhibit_service = "PowerDevil"
    POLICY_AGENT = ("org.kde.Solid.PowerManagement", "/org/kde/Solid/PowerManagement/PolicyAgent",
                    "org.kde.Solid.PowerManagement.PolicyAgent")

    def start_desktop(self):
        self.write_config()
        self.env.update({"XDG_CURRENT_DESKTOP": "KDE", "KDE_FULL_SESSION": "true", "KDE_SESSION_VERSION": "5",
                         "XDG_SESSION_TYPE": "x11", "QT_QPA_PLATFORM": "xcb"})
        # Plasma brings its own window manager.
        desktop_support.World.start_display(self, tray=False, window_manager=False)
        self.start("kwin", ["kwin_x11"])
        self.wait_for_root_window_property("_NET_SUPPORTING_WM_CHECK", "KWin", timeout=30)
        self.share_environment("DISPLAY", "XDG_CURRENT_DESKTOP", "KDE_FULL_SESSION", "KDE_SESSION_VERSION",
                               "XDG_SESSION_TYPE", "QT_QPA_PLATFORM", "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                               "XDG_RUNTIME_DIR")
        self.start("kded", ["kded5"])
        self.start("ksmserver", ["ksmserver"])
        self.start("powerdevil", [self.programs[4]])
        self.wait_for("the StatusNotifierWatcher", lambda: self.session_bus.name_has_owner(WATCHER[0]), timeout=60)
        self.wait_for("PowerDevil's policy agent", lambda: self.session_bus.name_has_owner(self.POLICY_AGENT[0]),
                      timeout=60)
        self.wait_for("the screen locker's org.freedesktop.ScreenSaver",
                      lambda: self.session_bus.name_has_owner("org.freedesktop.ScreenSaver"), timeout=60)
        self.start_panel()

    def start_panel(self):
        self.plasmashell = self.start("plasmashell", ["plasmashell", "--no-respawn"])
        # The tray applet registers its host once it has loaded; the panel shows it once its window is mapped.
        self.wait_for("the system tray's StatusNotifierHost", lambda: any(
            str(name).startswith("org.kde.StatusNotifierHost-") for name in self.session_bus.list_names()),
            timeout=60)
        self.wait_for("the panel's window", self.panel_window, timeout=60)

    def panel_window(self):
        """The box of plasmashell's visible window along the bottom of the screen; None before it is mapped."""
        width, height = self.screen_size()
        for window in self.x("xdotool", "search", "--onlyvisible", "--class", "plasmashell").stdout.split():
            geometry = self.x("xdotool", "getwindowgeometry", "--shell", window).stdout
            values = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
            if {"X", "Y", "WIDTH", "HEIGHT"} <= values.keys():
                box = tuple(int(values[key]) for key in ("X", "Y", "WIDTH", "HEIGHT"))
                if box[2] == width and box[1] + box[3] == height and box[3] < 100:
                    return box
        return None

    def write_config(self):
        """A panel at the bottom with the system tray alone, and no item of Plasma's own in the tray, so that our
        icon is the one thing that appears there; no automatic screen locking."""
        with open(os.path.join(self.config_home, "plasma-org.kde.plasma.desktop-appletsrc"), "w") as file:
            file.write(PLASMA_APPLETS)
        with open(os.path.join(self.config_home, "kscreenlockerrc"), "w") as file:
            file.write("[Daemon]\nAutolock=false\nLockOnResume=false\n")

    def panel(self):
        return self.panel_window()

    def set_scheme(self, scheme):
        colours, theme = ("BreezeLight", "breeze-light") if scheme == "light" else ("BreezeDark", "breeze-dark")
        for program in (["plasma-apply-colorscheme", colours], ["plasma-apply-desktoptheme", theme]):
            done = self.x(*program)
            check(done.returncode == 0, f"{program} failed: {done.stdout} {done.stderr}")
        self.stop(self.plasmashell)
        self.start_panel()

    def inhibitions(self):
        """The applications PowerDevil lists as blocking sleep or the screen's power management."""
        import dbus
        agent = dbus.Interface(self.session_bus.get_object(self.POLICY_AGENT[0], self.POLICY_AGENT[1]),
                               self.POLICY_AGENT[2])
        return [(str(name), str(reason)) for name, reason in agent.ListInhibitions()]


PLASMA_APPLETS = """[Containments][2]
activityId=
formfactor=2
immutability=1
lastScreen=0
location=4
plugin=org.kde.panel
wallpaperplugin=org.kde.image

[Containments][2][Applets][7]
immutability=1
plugin=org.kde.plasma.systemtray

[Containments][2][Applets][7][Configuration]
SystrayContainmentId=8

[Containments][2][General]
AppletOrder=7

[Containments][8]
activityId=
formfactor=2
immutability=1
lastScreen=0
location=4
plugin=org.kde.plasma.private.systemtray
wallpaperplugin=org.kde.image

[Containments][8][General]
extraItems=
knownItems=org.kde.plasma.battery,org.kde.plasma.keyboardlayout,org.kde.plasma.manage-inputmethod,\
org.kde.plasma.mediacontroller,org.kde.plasma.devicenotifier,org.kde.plasma.clipboard,org.kde.plasma.notifications,\
org.kde.plasma.networkmanagement,org.kde.plasma.volume,org.kde.plasma.bluetooth,org.kde.kdeconnect,\
org.kde.plasma.printmanager,org.kde.plasma.vault,org.kde.plasma.nightcolorcontrol,org.kde.plasma.keyboardindicator
"""


class WaybarWorld(HostWorld, wayland_e2e.World):
    """waybar (its tray a libdbusmenu-gtk3 host) on a headless sway; a virtual pointer clicks, wtype types, grim
    takes the pictures. sway has no D-Bus inhibit service: the session shows in logind's inhibitors."""

    programs = ("sway", "waybar", "grim", "wtype")
    logs = HostWorld.logs + ("sway", "waybar", "pointer")
    inhibit_service = "logind"
    holds_display = False
    # waybar 0.9.17 gives the item's tooltip text, else its title, to GTK as the tooltip; none ever shows over the
    # icon on the headless sway here. The time left is in the menu's first line.
    tooltips = False
    schemes = ("dark", "light")
    STYLES = {
        "dark": "window#waybar { background: #2b303b; color: #ffffff; }\n",
        "light": "window#waybar { background: #eff0f1; color: #232629; }\n",
    }
    HEIGHT = 30

    def start_desktop(self):
        # The pictures are of what the panel draws: sway's own cursor image is hidden as soon as it stops.
        self.start_sway(("xwayland disable", "seat * hide_cursor 100"))
        output = json.loads(self.swaymsg("-t", "get_outputs", "-r").stdout)[0]["rect"]
        self.size = output["width"], output["height"]
        self.write_waybar_config()
        self.start_waybar()
        pointer = os.environ.get("CORVANE_VIRTUAL_POINTER")
        check(pointer, "CORVANE_VIRTUAL_POINTER names no virtual pointer client")
        with open(os.path.join(self.root, "pointer.log"), "wb") as log:
            self.pointer = subprocess.Popen([pointer, str(self.size[0]), str(self.size[1])], env=self.env,
                                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=log)
        self.processes.append(("pointer", self.pointer))
        self.answered("the virtual pointer")

    def write_waybar_config(self):
        folder = os.path.join(self.root, "waybar")
        os.makedirs(folder)
        self.waybar_style = os.path.join(folder, "style.css")
        with open(self.waybar_style, "w") as file:
            file.write(self.STYLES[self.schemes[0]])
        self.waybar_config = os.path.join(folder, "config")
        with open(self.waybar_config, "w") as file:
            json.dump({"layer": "top", "position": "top", "height": self.HEIGHT, "modules-right": ["tray"],
                       "tray": {"icon-size": 22, "spacing": 8}}, file)
        self.env["GDK_BACKEND"] = "wayland"

    def start_waybar(self):
        self.waybar = self.start("waybar", ["waybar", "-c", self.waybar_config, "-s", self.waybar_style])
        self.wait_for("waybar's tray (its StatusNotifierWatcher)",
                      lambda: self.session_bus.name_has_owner(WATCHER[0]), timeout=30)

    def answered(self, what):
        line = self.pointer.stdout.readline().decode().strip()
        check(line == "ok", f"{what} answered {line!r}: {self.log('pointer')}")

    def pointer_command(self, text):
        self.pointer.stdin.write((text + "\n").encode())
        self.pointer.stdin.flush()
        self.answered(text)

    def panel(self):
        return 0, 0, self.size[0], self.HEIGHT

    def app_window(self, focused=False):
        """Whether sway shows a window of the application (one that has the keyboard, with `focused`)."""
        def windows(node):
            yield node
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                yield from windows(child)
        return any(node.get("pid") == self.app_process.pid and (node.get("focused") or not focused)
                   for node in windows(self.tree()))

    def screen_size(self):
        return self.size

    def grab(self):
        done = subprocess.run(["grim", "-t", "ppm", "-"], env=self.env, capture_output=True, check=True)
        return screen.read_ppm(done.stdout)

    def move(self, x, y):
        self.pointer_command(f"move {x} {y}")

    def click(self, x, y, button="left"):
        self.move(x, y)
        self.pointer_command(f"press {button}")
        self.pointer_command(f"release {button}")

    def key(self, name):
        # wtype hands the client a keymap of its own first; a Qt client takes in a key that comes with the keymap
        # only once it has read the keymap, so the key comes a moment after it.
        check(self.x("wtype", "-s", "200", "-k", name).returncode == 0, f"wtype could not press {name}")

    def set_scheme(self, scheme):
        with open(self.waybar_style, "w") as file:
            file.write(self.STYLES[scheme])
        self.stop(self.waybar)
        self.start_waybar()

    def inhibitions(self):
        """logind's inhibitors, as (who, why)."""
        return [(entry[1], entry[2]) for entry in self.inhibitors()]


class XfceWorld(HostWorld):
    """The Xfce panel 4.18 on X11 (openbox as window manager) with the status tray plugin alone, whose
    StatusNotifier side is a libdbusmenu-gtk3 host, and xfce4-power-manager with its inhibit service; xfconfd is
    the one service its bus may start."""

    programs = ("xfce4-panel", "xfce4-power-manager", "xfconf-query")
    services = ("org.xfce.Xfconf",)
    logs = HostWorld.logs + ("xfce4-panel", "xfce4-power-manager")
    inhibit_service = "xfce4-power-manager"
    schemes = ("dark", "light")
    SIZE = 30
    INHIBIT = ("org.freedesktop.PowerManagement", "/org/freedesktop/PowerManagement/Inhibit",
               "org.freedesktop.PowerManagement.Inhibit")

    def start_desktop(self):
        self.write_config()
        desktop_support.World.start_display(self, tray=False)
        self.start("xfce4-power-manager", ["xfce4-power-manager", "--no-daemon"])
        self.wait_for("xfce4-power-manager's inhibit service",
                      lambda: self.session_bus.name_has_owner(self.INHIBIT[0]), timeout=30)
        self.start_panel()

    def start_panel(self):
        self.xfce_panel = self.start("xfce4-panel", ["xfce4-panel", "--disable-wm-check"])
        self.wait_for("the panel's StatusNotifierWatcher", lambda: self.session_bus.name_has_owner(WATCHER[0]),
                      timeout=30)
        self.wait_for("the panel's window", lambda: self.x("xdotool", "search", "--onlyvisible", "--class",
                                                            "xfce4-panel").stdout.strip(), timeout=30)

    def write_config(self):
        """One panel along the top holding the status tray alone, in the first scheme."""
        folder = os.path.join(self.config_home, "xfce4", "xfconf", "xfce-perchannel-xml")
        os.makedirs(folder)
        with open(os.path.join(folder, "xfce4-panel.xml"), "w") as file:
            file.write(XFCE_PANEL.format(dark="true" if self.schemes[0] == "dark" else "false", size=self.SIZE))
        with open(os.path.join(folder, "xfce4-power-manager.xml"), "w") as file:
            file.write(XFCE_POWER_MANAGER)

    def panel(self):
        return 0, 0, self.screen_size()[0], self.SIZE

    def set_scheme(self, scheme):
        done = self.x("xfconf-query", "-c", "xfce4-panel", "-p", "/panels/dark-mode", "-s",
                      "true" if scheme == "dark" else "false")
        check(done.returncode == 0, f"xfconf-query failed: {done.stderr}")
        self.stop(self.xfce_panel)
        self.start_panel()

    def inhibitions(self):
        """The applications xfce4-power-manager lists as inhibiting."""
        import dbus
        inhibit = dbus.Interface(self.session_bus.get_object(self.INHIBIT[0], self.INHIBIT[1]), self.INHIBIT[2])
        return [(str(name), "") for name in inhibit.GetInhibitors()]


XFCE_PANEL = """<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="dark-mode" type="bool" value="{dark}"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="{size}"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray">
      <property name="square-icons" type="bool" value="true"/>
    </property>
  </property>
</channel>
"""
XFCE_POWER_MANAGER = """<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-power-manager" version="1.0">
  <property name="xfce4-power-manager" type="empty">
    <property name="show-tray-icon" type="bool" value="false"/>
  </property>
</channel>
"""
