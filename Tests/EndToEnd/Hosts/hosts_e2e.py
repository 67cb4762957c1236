#!/usr/bin/python3
"""End-to-end tests under the panels users run: the real CorvaneWebsite beside a real desktop's panel, used as a user
uses it. The icon must appear on the panel (the time it takes is printed); a click on it opens the host's own
rendering of our menu, where a click on "30 Minutes" starts a session and one on "Stop" ends it; the desktop's own
inhibit service lists the session while it runs; and the running state is photographed as the host shows it (icon,
tooltip, menu) on a light and on a dark panel, into the output folder, for a person to look at.

The icon and the menu are found on the screen as a person finds them, by what changed; which line of the menu is
which comes from the menu the application exports, whose visible lines the host draws in order.

Exit status 77 (a skip) only where a program of the desktop is not installed.

Usage: dbus-run-session -- /usr/bin/python3 hosts_e2e.py HOST --app PATH --output DIR
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.dont_write_bytecode = True
import hosts  # noqa: E402  (first: it finds the desktop suite)
import desktop_support  # noqa: E402
import screen  # noqa: E402
from desktop_support import app_inhibitors, settings_for  # noqa: E402
import e2e_support  # noqa: E402
from e2e_support import PATIENCE, Failure, check  # noqa: E402

APP_NAME = "Corvane Website"
CONTROL = ("com.quenmoor.CorvaneWebsite", "/com/quenmoor/CorvaneWebsite", "com.quenmoor.CorvaneWebsite1")


def settled(world, what, box=None, timeout=15.0):
    """The screen once it has stopped changing (inside `box`, the whole screen if None): two pictures in a row
    alike, so that an animation or a fade has ended."""
    previous = world.grab()
    deadline = time.monotonic() + timeout * PATIENCE
    while time.monotonic() < deadline:
        time.sleep(0.2)
        current = world.grab()
        if screen.same_in(previous, current, box or (0, 0, current.shape[1], current.shape[0])):
            return current
        previous = current
    raise Failure(f"the screen did not settle: {what}")


def appeared(world, what, before, within=None, outside=(), least_width=1, timeout=15.0):
    """Waits until something at least `least_width` wide changes against the picture `before` (inside `within`,
    leaving out `outside`) and has settled; returns (box of the change, picture)."""
    def changed(picture):
        box = screen.changed_box(before, picture, within, outside)
        return box if box and box[2] >= least_width else None

    world.wait_for(what, lambda: changed(world.grab()), timeout=timeout, interval=0.05)
    return world.wait_for(what, lambda: (lambda picture: (changed(picture), picture) if changed(picture) else None)(
        settled(world, what)), timeout=timeout)


def save(world, name, image, box=None):
    path = os.path.join(world.output, f"{world.host}-{name}.png")
    screen.save_png(image, path, box)
    print(f"screenshot: {path}")
    return path


class Menu:
    """A menu the host has open: its body on the screen and the boxes of its lines."""

    def __init__(self, world, before, picture, changed, entries):
        self.before = before
        colour = screen.background(picture, changed)
        body = screen.plain_area(picture, changed, colour)
        check(body, f"no plain menu body inside {changed}")
        self.box = body
        self.picture = picture
        self.entries = [entry for entry in entries if not entry[3]]
        self.lines = screen.ink_bands(picture, body, colour)
        labels = [entry[1] for entry in self.entries]
        if len(self.lines) != len(self.entries):
            save(world, "menu-unexpected", picture)
        check(len(self.lines) == len(self.entries),
              f"the host's menu at {body} shows {len(self.lines)} lines {self.lines}; the exported menu has {labels}")

    def point(self, label):
        """Where to click the line `label`."""
        index = next((number for number, entry in enumerate(self.entries) if entry[1] == label), None)
        check(index is not None, f"no line {label!r} in {[entry[1] for entry in self.entries]}")
        top, height = self.lines[index]
        return self.box[0] + self.box[2] // 3, top + height // 2

    def entry(self, label):
        return next(entry for entry in self.entries if entry[1] == label)


def exported_menu(world):
    """The visible top-level entries of the menu the application exports."""
    return world.tray_menu(world.session_bus.get_object(*world.item))[1]


def away(world):
    """A point where nothing of the panel or its menus is."""
    width, height = world.screen_size()
    return width // 2, height // 3


def move_away(world):
    world.move(*away(world))


def open_menu(world, icon, button="right"):
    """Clicks the icon with `button` as a user does to get its menu and returns the menu as the host shows it (the
    item says it is a menu, so every host shows its own on either button)."""
    entries = exported_menu(world)
    move_away(world)
    before = settled(world, "before the menu opens")
    # Straight onto the icon and click, before a tooltip could show (the press would hide it again).
    x, y, width, height = icon
    world.click(x + width // 2, y + height // 2, button)
    changed, picture = appeared(world, f"the host's menu to open on the {button} button", before,
                                outside=[screen.grow(icon, 8)])
    return Menu(world, before, picture, changed, entries)


def open_submenu(world, menu, label):
    before = menu.picture
    world.click(*menu.point(label), "left")
    changed, picture = appeared(world, f"the submenu {label!r} to open", before, outside=[screen.grow(menu.box, 2)])
    return Menu(world, before, picture, changed, menu.entry(label)[4])


def close_menu(world, menu):
    """Clicks beside the menu, as a user does to close it (on sway the bar's menu never has the keyboard)."""
    world.click(*away(world), "left")
    world.wait_for("the menu to close", lambda: screen.same_in(menu.before, world.grab(), menu.box))


def wait_until_state(world, what, condition):
    return world.wait_for(what, lambda: (lambda state: state if condition(state) else None)(world.status()),
                          timeout=15)


def listed(world):
    return [entry for entry in world.inhibitions() if entry[0] == APP_NAME]


def find_icon(world):
    """Starts the application beside the settled panel and waits for its icon there; prints how long that took and
    returns the icon's box."""
    settled(world, "the desktop before the application starts")
    panel = world.panel()
    before = world.grab()
    save(world, "panel-empty", before, panel)
    world.write_settings(settings_for("off"))
    # A desktop goes on starting its parts after the panel shows: the time to the icon is ours once the watcher
    # answers at once.
    world.wait_for("the watcher to answer", lambda: world.registered_item() is None, timeout=60)
    started = time.monotonic()
    world.start_app()
    registered = []

    def first_pixels():
        if not registered and world.registered_item():
            registered.append(time.monotonic() - started)
        return screen.changed_box(before, world.grab(), panel)

    world.wait_for("the icon on the panel", first_pixels, timeout=30, interval=0.05)
    print(f"time to icon: {time.monotonic() - started:.2f} s to the first pixels on the panel, "
          f"{registered[0] if registered else float('nan'):.2f} s to the registration with the watcher")
    picture = settled(world, "the icon", panel)
    box = screen.changed_box(before, picture, panel)
    check(box[2] <= 64 and box[3] <= panel[3], f"the change on the panel at {box} is larger than an icon")
    return box


def session_properties(world):
    """The session as the application's D-Bus interface tells it."""
    import dbus
    control = world.session_bus.get_object(CONTROL[0], CONTROL[1])
    return {name: control.Get(CONTROL[2], name, dbus_interface=dbus.PROPERTIES_IFACE)
            for name in ("Active", "EndTime", "Origin")}


def icon_drawn(world, icon):
    """Whether the icon's place on the panel holds a picture: pixels far from the panel's own colour."""
    picture = world.grab()
    x, y, width, height = icon
    return screen.far_from(picture[y:y + height, x:x + width], screen.background(picture, world.panel())).sum() >= 10


def run_sessions(world, icon, scheme, alert):
    """On a panel of `scheme`: "30 Minutes" in the host's menu starts a session that the application and the
    desktop's inhibit service report (after the `alert` that the display cannot be held, where one is due); the
    running state is photographed; "Stop" ends it."""
    panel = world.panel()
    move_away(world)
    stopped = settled(world, "the stopped icon", panel)
    save(world, f"{scheme}-stopped", stopped, panel)
    # Grey on grey is no state at all: the stopped cup must stand out from the panel, whether the host recolours it
    # (GTK's hosts and Plasma through the icon's colour-scheme class) or draws the file's own grey (waybar).
    readable = screen.ink_contrast(stopped, icon, screen.background(stopped, panel))
    print(f"{scheme}: the stopped icon stands out from the panel at a contrast of {readable:.2f}")
    check(readable >= screen.LEGIBLE, f"the stopped icon on the {scheme} panel reaches a contrast of {readable:.2f}")

    menu = open_menu(world, icon)
    save(world, f"{scheme}-menu-stopped", menu.picture)
    submenu = open_submenu(world, menu, "Keep Awake")
    clicked = time.time()
    world.click(*submenu.point("30 Minutes"), "left")
    if alert:
        # Where nothing can keep the display on, every start chosen in the menu says so in an alert; the session
        # counts down from the click all the same.
        world.wait_for("the alert that the display cannot be kept awake", lambda: world.app_window(focused=True))
        properties = session_properties(world)
        check(properties["Active"] and abs(properties["EndTime"] - (clicked + 1800)) < 10,
              f"while the alert is open the session's properties are {properties}")
        save(world, f"{scheme}-display-alert", settled(world, "the alert"))
        world.key("Return")
        world.wait_for("the alert to close", lambda: not world.app_window())
    state = wait_until_state(world, "a session after clicking 30 Minutes", lambda state: state["active"])
    check(abs(state["endTime"] - (clicked + 1800)) < 10 and state["origin"] == "manual",
          f"after 30 Minutes --status --json said {state}")
    check(("display" in state["held"]) == world.holds_display and "system" in state["held"],
          f"the session holds {state['held']}, lacks {state['missing']}")
    check(app_inhibitors(world), "no logind inhibitor during the session")
    inhibitions = world.wait_for(f"{world.inhibit_service} to list the session", lambda: listed(world), timeout=15)
    print(f"{scheme}: 30 Minutes in the host's menu started a session ending {state['endTime'] - clicked:.0f} s "
          f"after the click, holding {state['held']}; {world.inhibit_service} lists {inhibitions}")

    running = settled(world, "the running icon", panel)
    icon = screen.changed_box(stopped, running, panel) or icon
    save(world, f"{scheme}-running", running, panel)
    print(f"{scheme}: the running icon stands out from the panel at a contrast of "
          f"{screen.ink_contrast(running, icon, screen.background(running, panel)):.2f}")

    menu = open_menu(world, icon)
    save(world, f"{scheme}-menu-running", menu.picture)
    close_menu(world, menu)
    if world.tooltips:
        # The pointer enters the icon from elsewhere, as a user's does.
        move_away(world)
        before = settled(world, "the pointer away from the icon")
        x, y, width, height = icon
        world.move(x + width // 2, y + height // 2)
        # A tooltip shows beside the panel, wider than the pointer's own picture; the panel itself may light the icon
        # up under the pointer.
        _, picture = appeared(world, "the icon's tooltip", before, outside=[panel], least_width=48)
        save(world, f"{scheme}-tooltip", picture)
    menu = open_menu(world, icon, "left")
    world.click(*menu.point("Stop"), "left")
    wait_until_state(world, "the session to end after clicking Stop", lambda state: not state["active"])
    world.wait_for("the logind inhibitor to go", lambda: not app_inhibitors(world), timeout=10)
    world.wait_for(f"{world.inhibit_service} to drop the session", lambda: not listed(world), timeout=15)
    print(f"{scheme}: Stop in the host's menu ended the session")
    return icon


def install_icons(world):
    """The panel symbols installed as the package installs them, where the desktop looks for icons."""
    share = os.path.join(world.root, "share")
    e2e_support.install_symbolic_icons(os.path.join(share, "icons"))
    world.env["XDG_DATA_DIRS"] = share + ":/usr/local/share:/usr/share"


def case_host(world):
    install_icons(world)
    world.start_host_bus()
    world.start_system_services()
    world.start_desktop()
    icon = find_icon(world)
    for number, scheme in enumerate(world.schemes):
        if number:
            # The panel starts anew in the other colours (a panel switched while it runs may keep the icon it had
            # drawn for the old ones); the item comes back to its new watcher, and its icon to the same place.
            world.set_scheme(scheme)
            world.wait_for(f"the icon back on the {scheme} panel", lambda: icon_drawn(world, icon))
        world.item = world.wait_for("the icon to register with the desktop's watcher", world.registered_item)
        run_sessions(world, icon, scheme, alert=not world.holds_display)
    check(world.terminate_app() == 0, "the application did not end cleanly")


HOSTS = {"plasma": hosts.PlasmaWorld, "waybar": hosts.WaybarWorld, "xfce": hosts.XfceWorld}


def main():
    host = next((argument for argument in sys.argv[1:] if not argument.startswith("-")), "")
    world_type = HOSTS.get(host)
    if world_type is None:
        print(f"unknown host {host!r}; one of {sorted(HOSTS)}", file=sys.stderr)
        return 2

    def case(world):
        world.host = host
        case_host(world)

    missing = world_type.missing_program()
    if missing:
        print(f"skipped: {missing} is not installed (scripts/install-deps.sh test installs it)")
        return 77
    return desktop_support.main({host: case}, world_type.logs, world_type)


if __name__ == "__main__":
    sys.exit(main())
