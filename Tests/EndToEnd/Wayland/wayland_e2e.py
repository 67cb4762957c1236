#!/usr/bin/python3
"""End-to-end tests of the automation on Wayland: the real CorvaneWebsite (Qt on its Wayland platform) on a headless
sway with Xwayland, its windows learnt from sway's IPC or, without $SWAYSOCK, from the wlroots foreign-toplevel
protocol. foot windows with chosen app_ids and an xterm through Xwayland are the watched applications; swaymsg
focuses them, makes them fullscreen and closes them. The buses and mocks are the desktop suite's.

sway refuses to run as root: it runs as the unprivileged user "nobody", in a runtime directory of its own inside the
case's temporary folder, and so do the clients it starts; the application and the test stay root and reach sway's
sockets by their paths.

Usage: dbus-run-session -- /usr/bin/python3 wayland_e2e.py CASE --app PATH --output DIR
"""

import glob
import os
import pwd
import subprocess
import sys
import time

# The machinery the end-to-end suites share lives one folder up, wherever CTest runs this from; no compiled copy of
# it is left in the source tree.
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.dont_write_bytecode = True
import desktop_support  # noqa: E402
from desktop_support import app_inhibitors, settings_for, wait_for  # noqa: E402
from e2e_support import check  # noqa: E402

ENTRIES = {
    # desktop-entry ID: (name, StartupWMClass)
    "org.example.Foot": ("Foot Terminal", None),
    "org.example.Other": ("Other Terminal", None),
    "org.example.XTerm": ("X Terminal", "XTerm"),
}


def rules_value(*rules):
    import json
    text = json.dumps([{"bundleIdentifier": identifier, "displayName": ENTRIES[identifier][0],
                        "condition": condition} for identifier, condition in rules], separators=(",", ":"))
    return '"@ByteArray(' + text.replace("\\", "\\\\").replace('"', '\\"') + ')"'


class World(desktop_support.World):
    """The desktop suite's world with a headless sway in place of Xvfb."""

    def start_sway(self, config_lines=("xwayland enable",)):
        user = pwd.getpwnam("nobody")
        # The case's folder is root's; sway's user may pass through it to its own runtime directory.
        os.chmod(self.root, 0o711)
        self.sway_home = os.path.join(self.root, "sway")
        self.sway_runtime = os.path.join(self.sway_home, "runtime")
        os.makedirs(self.sway_runtime, mode=0o700)
        config = os.path.join(self.sway_home, "config")
        with open(config, "w") as file:
            file.write("".join(line + "\n" for line in config_lines))
        for path in (self.sway_home, self.sway_runtime):
            os.chown(path, user.pw_uid, user.pw_gid)
        os.chmod(self.sway_home, 0o755)
        environment = [f"HOME={self.sway_home}", f"XDG_RUNTIME_DIR={self.sway_runtime}", "PATH=/usr/bin:/bin",
                       "WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman", "LANG=C.UTF-8"]
        self.sway = self.start("sway", ["setpriv", f"--reuid={user.pw_uid}", f"--regid={user.pw_gid}",
                                        "--clear-groups", "env", "-i"] + environment + ["sway", "-c", config])
        wayland = wait_for("sway's Wayland socket",
                           lambda: sorted(glob.glob(os.path.join(self.sway_runtime, "wayland-[0-9]"))), timeout=20)[0]
        swaysock = wait_for("sway's IPC socket",
                            lambda: glob.glob(os.path.join(self.sway_runtime, "sway-ipc.*.sock")), timeout=20)[0]
        self.env.update({"WAYLAND_DISPLAY": wayland, "SWAYSOCK": swaysock, "QT_QPA_PLATFORM": "wayland",
                         "XDG_SESSION_TYPE": "wayland", "XDG_CURRENT_DESKTOP": "sway"})
        self.env.pop("DISPLAY", None)
        wait_for("sway to answer", lambda: self.swaymsg("-t", "get_version").returncode == 0, timeout=10)

    def swaymsg(self, *arguments):
        return subprocess.run(["swaymsg"] + list(arguments), env=self.env, capture_output=True, text=True)

    def tree(self):
        import json
        done = self.swaymsg("-t", "get_tree", "-r")
        return json.loads(done.stdout) if done.returncode == 0 else {}

    def windows(self):
        """(app_id or X11 class, focused, fullscreen) of every window sway has."""
        found = []

        def walk(node):
            if node.get("type") in ("con", "floating_con") and (node.get("app_id") or node.get("window_properties")):
                found.append((node.get("app_id") or node.get("window_properties", {}).get("class"),
                              node.get("focused"), node.get("fullscreen_mode", 0) != 0))
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(self.tree())
        return found

    def command(self, text):
        done = self.swaymsg(text)
        check(done.returncode == 0, f"swaymsg {text!r} failed: {done.stdout} {done.stderr}")

    def launch(self, program, name):
        """Starts a client as sway's user through sway itself; waits until sway shows its window."""
        self.command(f"exec {program}")
        wait_for(f"the window of {name}", lambda: any(window[0] == name for window in self.windows()), timeout=15)

    def write_entries(self):
        directory = os.path.join(self.data_home, "applications")
        os.makedirs(directory, exist_ok=True)
        for identifier, (name, window_class) in ENTRIES.items():
            with open(os.path.join(directory, identifier + ".desktop"), "w") as file:
                file.write(f"[Desktop Entry]\nType=Application\nName={name}\nExec=true\n" +
                           (f"StartupWMClass={window_class}\n" if window_class else ""))


def held(world):
    return bool(app_inhibitors(world))


def start_automated(world, *rules, ipc=True, **settings):
    world.start_doubles(watcher=True)
    world.start_sway()
    world.write_entries()
    world.write_settings(settings_for("off", appWatchRules=rules_value(*rules), **settings))
    if not ipc:
        # Without sway's socket the application learns the windows from the foreign-toplevel protocol.
        swaysock = world.env.pop("SWAYSOCK")
        world.start_app()
        world.env["SWAYSOCK"] = swaysock
    else:
        world.start_app()
    return wait_for("the tray icon to register as a StatusNotifierItem", world.tray_item, timeout=15)


def menu_lines(world, item):
    _, entries = world.tray_menu(item)
    return [label for _, label, _, separator, _ in entries if not separator]


def case_frontmost(world, ipc=True):
    """A frontmost rule for a foot window: focusing it starts a session, focusing another window ends it."""
    item = start_automated(world, ("org.example.Foot", "frontmost"), ipc=ipc)
    world.launch("foot -a org.example.Foot sleep 600", "org.example.Foot")
    world.launch("foot -a org.example.Other sleep 600", "org.example.Other")
    world.command("[app_id=org.example.Other] focus")
    time.sleep(1)
    check(not held(world), "a session runs while another window is focused")

    started = time.monotonic()
    world.command("[app_id=org.example.Foot] focus")
    wait_for("the idle inhibitor after focusing foot", lambda: held(world), timeout=5)
    print(f"focusing the foot window started a session after {time.monotonic() - started:.2f} s")
    wait_for("the menu to say why", lambda: "Awake for Foot Terminal" in menu_lines(world, item), timeout=5)

    started = time.monotonic()
    world.command("[app_id=org.example.Other] focus")
    wait_for("the inhibitor to go after focusing the other window", lambda: not held(world), timeout=5)
    print(f"focusing the other window ended it after {time.monotonic() - started:.2f} s")
    check(world.terminate_app() == 0, "the application did not end cleanly")


def case_running(world):
    """A running rule for a foot window: its launch starts a session, closing it ends the session; an Xwayland
    xterm is named by its class through the desktop entry's StartupWMClass."""
    item = start_automated(world, ("org.example.Foot", "running"), ("org.example.XTerm", "frontmost"))
    started = time.monotonic()
    world.launch("foot -a org.example.Foot sleep 600", "org.example.Foot")
    wait_for("the idle inhibitor after foot started", lambda: held(world), timeout=5)
    print(f"launching foot started a session after {time.monotonic() - started:.2f} s")
    started = time.monotonic()
    world.command("[app_id=org.example.Foot] kill")
    wait_for("the inhibitor to go after foot was closed", lambda: not held(world), timeout=5)
    print(f"closing foot ended it after {time.monotonic() - started:.2f} s")

    world.launch("xterm -e sleep 600", "XTerm")
    world.command("[class=XTerm] focus")
    wait_for("a session while the Xwayland xterm is focused", lambda: held(world), timeout=5)
    wait_for("the menu to name it", lambda: "Awake for X Terminal" in menu_lines(world, item), timeout=5)
    print("the Xwayland xterm in front started a session")
    check(world.terminate_app() == 0, "the application did not end cleanly")


def case_fullscreen(world, setting=True, ipc=True):
    """A foot window made fullscreen starts a session with "preventWhileFullscreen" on, and not with it off."""
    item = start_automated(world, ipc=ipc, preventWhileFullscreen="true" if setting else "false")
    world.launch("foot -a org.example.Other sleep 600", "org.example.Other")
    time.sleep(1)
    check(not held(world), "a session runs before any window is fullscreen")
    started = time.monotonic()
    world.command("[app_id=org.example.Other] fullscreen enable")
    if not setting:
        time.sleep(2)
        check(not held(world), "a fullscreen window started a session with the setting off")
        print("with the setting off a fullscreen window started nothing")
        check(world.terminate_app() == 0, "the application did not end cleanly")
        return
    wait_for("the idle inhibitor after fullscreen", lambda: held(world), timeout=5)
    print(f"fullscreen started a session after {time.monotonic() - started:.2f} s")
    check("Awake while a window is fullscreen" in menu_lines(world, item), f"menu {menu_lines(world, item)}")
    started = time.monotonic()
    world.command("[app_id=org.example.Other] fullscreen disable")
    wait_for("the inhibitor to go after leaving fullscreen", lambda: not held(world), timeout=5)
    print(f"leaving fullscreen ended it after {time.monotonic() - started:.2f} s")
    check(world.terminate_app() == 0, "the application did not end cleanly")


def settings_window_node(world):
    """sway's node of the application's settings window, once it is shown."""
    def find(node):
        if node.get("pid") == world.app_process.pid and node.get("visible"):
            return node
        for child in node.get("nodes", []) + node.get("floating_nodes", []):
            found = find(child)
            if found:
                return found
        return None
    return find(world.tree())


def case_settings_waybar(world):
    """On sway with waybar the settings window, frame and all, fits in the work area that waybar leaves: sway tells
    clients neither the work area nor (before xdg-shell 4) bounds for new windows."""
    world.start_doubles(watcher=True)
    world.start_sway()
    bar = os.path.join(world.sway_home, "waybar.json")
    with open(bar, "w") as file:
        file.write('{"layer": "top", "position": "top", "height": 30, "modules-left": ["sway/workspaces"]}\n')
    os.chmod(bar, 0o644)
    world.command(f"exec waybar -c {bar}")

    def work_area():
        import json
        done = world.swaymsg("-t", "get_workspaces", "-r")
        focused = [space for space in json.loads(done.stdout or "[]") if space.get("focused")]
        return focused[0]["rect"] if focused and focused[0]["rect"]["y"] > 0 else None

    area = wait_for("waybar to take its room at the top", work_area, timeout=30)
    world.write_settings(settings_for("off"))
    world.app_process = world.start("app", [world.app, "--show-settings"])
    node = wait_for("the settings window", lambda: settings_window_node(world), timeout=30)
    # The frame: sway's title bar and border around the window's own surface.
    frame = node["rect"]
    inside = (frame["y"] >= area["y"] and frame["y"] + frame["height"] <= area["y"] + area["height"] and
              frame["x"] >= area["x"] and frame["x"] + frame["width"] <= area["x"] + area["width"])
    check(inside, f"the window's frame {frame} is not inside the work area {area}")
    print(f"the settings window's frame {frame} lies inside the work area {area}")
    check(world.terminate_app() == 0, "the application did not end cleanly")


class KdeWorld(World):
    """The desktop suite's world with KWin, headless, in place of Xvfb."""

    def start_kwin(self, xwayland=False):
        # A copy without the file capabilities the installed program carries, which a container may refuse.
        program = os.path.join(self.root, "kwin_wayland")
        with open("/usr/bin/kwin_wayland", "rb") as source, open(program, "wb") as copy:
            copy.write(source.read())
        os.chmod(program, 0o755)
        self.env.update({"QT_QPA_PLATFORM": "wayland", "XDG_SESSION_TYPE": "wayland", "XDG_CURRENT_DESKTOP": "KDE"})
        self.env.pop("DISPLAY", None)
        self.env.pop("SWAYSOCK", None)
        # With Xwayland, KWin names its X display only to the programs it starts: one of them writes it down.
        display_file = os.path.join(self.root, "xwayland-display")
        note = os.path.join(self.root, "note-display")
        with open(note, "w") as file:
            file.write(f'#!/bin/sh\necho "$DISPLAY" > {display_file}\nexec sleep 3600\n')
        os.chmod(note, 0o755)
        self.start("kwin", [program, "--virtual", "--no-lockscreen", "--socket", "corvane-kwin", "--width", "800",
                            "--height", "600"] + (["--xwayland", note] if xwayland else []))
        wait_for("KWin's Wayland socket", lambda: os.path.exists(os.path.join(self.runtime, "corvane-kwin")),
                 timeout=30)
        self.env["WAYLAND_DISPLAY"] = "corvane-kwin"
        if xwayland:
            display = wait_for("Xwayland's display", lambda: open(display_file).read().strip()
                               if os.path.exists(display_file) else None, timeout=30)
            self.env["DISPLAY"] = display

    def install_entry(self):
        """The application's desktop entry as the install rules write it: Exec= its full path, so that KWin grants
        it the window list the entry asks for."""
        source = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(
            os.path.abspath(__file__))))), "Resources", "com.quenmoor.CorvaneWebsite.desktop")
        with open(source) as file:
            entry = file.read().replace("Exec=CorvaneWebsite", "Exec=" + self.app)
        directory = os.path.join(self.data_home, "applications")
        os.makedirs(directory, exist_ok=True)
        with open(os.path.join(directory, "com.quenmoor.CorvaneWebsite.desktop"), "w") as file:
            file.write(entry)

    def open_window(self, app_id, fullscreen=False):
        """Opens a test window; returns once it has drawn its first picture."""
        name = f"window-{app_id}"
        window = self.start(name, [os.environ["CORVANE_TEST_WINDOW"], app_id] +
                            (["--fullscreen"] if fullscreen else []))
        wait_for(f"the window {app_id} to be drawn", lambda: "painted" in self.log(name) or window.poll() is not None)
        check(window.poll() is None, f"the window {app_id} ended: {self.log(name)!r}")
        return window


def kwin_layout(world, number):
    """KWin's own view, through a script it runs: its work area (the placement area of the active screen) and the
    frame of each window, as ((x, y, width, height), {pid: (x, y, width, height)})."""
    import dbus
    script = os.path.join(world.root, f"layout-{number}.js")
    with open(script, "w") as file:
        file.write(f"""var area = workspace.clientArea(KWin.PlacementArea, workspace.activeScreen, workspace.currentDesktop);
print("corvane-{number} area " + area.x + " " + area.y + " " + area.width + " " + area.height);
var windows = workspace.clientList();
for (var i = 0; i < windows.length; i++) {{
    var frame = windows[i].frameGeometry;
    print("corvane-{number} window " + windows[i].pid + " " + frame.x + " " + frame.y + " " + frame.width + " " +
          frame.height);
}}
print("corvane-{number} done");
""")
    # KWin exports its scripting a moment after it takes its name: until then the calls fail, and are tried again.
    scripting = dbus.Interface(world.session_bus.get_object("org.kde.KWin", "/Scripting", introspect=False),
                               "org.kde.kwin.Scripting")
    scripting.loadScript(script, f"corvane-layout-{number}", signature="ss")
    scripting.start()
    marker = f"js: corvane-{number} "
    lines = wait_for("KWin's script to report", lambda: (lambda found: found if found and found[-1] == "done" else None)(
        [line.split(marker, 1)[1] for line in world.log("kwin").splitlines() if marker in line]), timeout=15)
    scripting.unloadScript(f"corvane-layout-{number}", signature="s")
    area, windows = None, {}
    for line in lines:
        fields = line.split()
        if fields[0] == "area":
            area = tuple(int(value) for value in fields[1:5])
        elif fields[0] == "window":
            windows[int(fields[1])] = tuple(int(value) for value in fields[2:6])
    return area, windows


def case_kde_settings_waybar(world):
    """On KWin with a panel (waybar, through the layer-shell protocol as Plasma's panel uses it) the settings window,
    frame and all, fits in the work area: KWin sends bounds for new windows, but no work area."""
    world.start_doubles(watcher=True)
    # What KWin's scripts print goes to its log.
    world.env["QT_LOGGING_RULES"] = "js=true"
    world.start_kwin()
    del world.env["QT_LOGGING_RULES"]
    bar = os.path.join(world.root, "waybar.json")
    with open(bar, "w") as file:
        file.write('{"layer": "top", "position": "top", "height": 30, "modules-left": ["clock"]}\n')
    world.start("waybar", ["waybar", "-c", bar])
    rounds = iter(range(1, 1000))
    area, _ = wait_for("the panel to take its room at the top",
                       lambda: (lambda layout: layout if layout[0][1] > 0 else None)(kwin_layout(world, next(rounds))),
                       timeout=30)
    world.write_settings(settings_for("off"))
    world.app_process = world.start("app", [world.app, "--show-settings"])
    _, windows = wait_for("the settings window",
                          lambda: (lambda layout: layout if world.app_process.pid in layout[1] else None)(
                              kwin_layout(world, next(rounds))), timeout=30)
    x, y, width, height = windows[world.app_process.pid]
    left, top, area_width, area_height = area
    check(top <= y and y + height <= top + area_height and left <= x and x + width <= left + area_width,
          f"the window's frame {(x, y, width, height)} is not inside the work area {area}")
    print(f"the settings window's frame {(x, y, width, height)} lies inside the work area {area}")
    check(world.terminate_app() == 0, "the application did not end cleanly")


def start_on_kwin(world, *rules, entry=True, xwayland=False, **settings):
    world.start_doubles(watcher=True)
    world.write_entries()
    if entry:
        world.install_entry()
    world.start_kwin(xwayland)
    world.write_settings(settings_for("off", appWatchRules=rules_value(*rules), **settings))
    world.start_app()
    return wait_for("the tray icon to register as a StatusNotifierItem", world.tray_item, timeout=15)


def case_kde_frontmost(world):
    """On KWin a frontmost rule follows the focus: a new window takes it, and closing that window gives it back."""
    start_on_kwin(world, ("org.example.Foot", "frontmost"))
    world.open_window("org.example.Foot")
    wait_for("the idle inhibitor while the ruled window is in front", lambda: held(world), timeout=5)
    print("the ruled window in front started a session")
    other = world.open_window("org.example.Other")
    wait_for("the inhibitor to go when another window takes the focus", lambda: not held(world), timeout=5)
    world.stop(other)
    wait_for("a session again when the focus comes back", lambda: held(world), timeout=5)
    check(world.terminate_app() == 0, "the application did not end cleanly")


def case_kde_fullscreen(world):
    """On KWin a fullscreen window starts a session with the setting on; closing it ends the session."""
    start_on_kwin(world, preventWhileFullscreen="true")
    world.open_window("org.example.Other")
    check(not held(world), "a session runs before any window is fullscreen")
    film = world.open_window("org.example.Foot", fullscreen=True)
    wait_for("the idle inhibitor while a window is fullscreen", lambda: held(world), timeout=5)
    print("a fullscreen window started a session")
    world.stop(film)
    wait_for("the inhibitor to go after the fullscreen window closed", lambda: not held(world), timeout=5)
    check(world.terminate_app() == 0, "the application did not end cleanly")


def case_kde_no_window_list(world):
    """A compositor that hands out no window list, as GNOME Shell does (KWin without the desktop entry's request):
    a "while in front" rule cannot match, but an X11 program under Xwayland counts as running."""
    start_on_kwin(world, ("org.example.Foot", "frontmost"), ("org.example.XTerm", "running"), entry=False,
                  xwayland=True)
    world.open_window("org.example.Foot")
    time.sleep(2)
    check(not held(world), "a frontmost rule matched where the frontmost application is not known")
    xterm = world.start("xterm", ["xterm", "-e", "sleep", "600"])
    wait_for("a session while the Xwayland xterm runs", lambda: held(world), timeout=10)
    print("the Xwayland xterm counts as running")
    world.stop(xterm)
    wait_for("the inhibitor to go after xterm closed", lambda: not held(world), timeout=10)
    check(world.terminate_app() == 0, "the application did not end cleanly")


CASES = {
    "frontmost": case_frontmost,
    "running": case_running,
    "fullscreen": case_fullscreen,
    "fullscreen_off": lambda world: case_fullscreen(world, setting=False),
    "toplevel_frontmost": lambda world: case_frontmost(world, ipc=False),
    "toplevel_fullscreen": lambda world: case_fullscreen(world, ipc=False),
    "settings_waybar": case_settings_waybar,
    "kde_frontmost": case_kde_frontmost,
    "kde_fullscreen": case_kde_fullscreen,
    "kde_no_window_list": case_kde_no_window_list,
    "kde_settings_waybar": case_kde_settings_waybar,
}


if __name__ == "__main__":
    case = next((argument for argument in sys.argv[1:] if not argument.startswith("-")), "")
    sys.exit(desktop_support.main(CASES, ["app", "logind", "screensaver", "watcher", "sway", "kwin"],
                              KdeWorld if case.startswith("kde_") else World))
