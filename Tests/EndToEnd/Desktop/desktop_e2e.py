#!/usr/bin/python3
"""End-to-end tests of the tray application on a private desktop.

Each case runs the real CorvaneWebsite inside its own world: the session bus of the dbus-run-session this script
runs under, a private system bus with python-dbusmock's logind on it, a mocked screensaver (and, where asked, a
mocked StatusNotifierWatcher so that the tray icon and its menu are published over D-Bus), an Xvfb display with
openbox and trayer, and a temporary home with a prepared settings file. Every process started here is stopped by
its process id when the case ends, also when it fails or is interrupted.

Usage: dbus-run-session -- /usr/bin/python3 desktop_e2e.py CASE --app PATH --output DIR
"""

import os
import re
import subprocess
import sys
import time

import dbus

# The machinery the end-to-end suites share lives one folder up, wherever CTest runs this from; no compiled copy of
# it is left in the source tree.
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.dont_write_bytecode = True
import desktop_support  # noqa: E402
import e2e_support  # noqa: E402
import readme_pictures  # noqa: E402
from desktop_support import (APP_NAME, app_inhibitors, click, contrast, distance, image_width, is_orange,  # noqa: E402
                             pixel, settings_for, truthy, wait_for)
from e2e_support import MENU_INTERFACE, PATIENCE, Failure, check  # noqa: E402

# The cases.


def start_on_desktop(world, settings, panel_colour=None):
    """The doubles, a display with a tray (its panel in `panel_colour` if given), and the application started with
    `settings`."""
    world.start_doubles()
    world.start_display(tray=True, panel_colour=panel_colour)
    world.write_settings(settings)
    world.start_app()


def case_always_on(world):
    """"alwaysOn" holds the inhibitors within seconds of the start; SIGTERM gives them back, keeps the session."""
    start_on_desktop(world, settings_for("alwaysOn"))

    held = wait_for("a logind inhibitor held by the application", lambda: app_inhibitors(world), timeout=10)
    check(any("idle" in entry[0].split(":") and entry[3] == "block" for entry in held),
          f"no blocking idle inhibitor among {held}")
    inhibits = wait_for("the screensaver's Inhibit call", lambda: world.screensaver_calls("Inhibit"), timeout=10)
    check(inhibits[0][0] == APP_NAME, f"the screensaver was inhibited as {inhibits[0][0]!r}")
    # The session is saved when its start is complete, which may be a moment after the inhibitors are taken.
    wait_for("the running session to be saved", lambda: truthy(world.read_settings().get("savedSessionActive")),
             timeout=10)

    status = world.terminate_app()
    check(status == 0, f"the application ended with status {status} after SIGTERM")
    wait_for("the logind inhibitor to be released", lambda: not app_inhibitors(world), timeout=5)
    check([4242] in world.screensaver_calls("UnInhibit"), "the screensaver cookie was not released")
    settings = world.read_settings()
    check(truthy(settings.get("savedSessionActive")), f"termination cleared the saved session: {settings}")
    print("inhibitors held while running, released after SIGTERM; the saved session survives")


def tray_tooltip(world, item):
    """The tray item's tooltip as one line: its title, then its text if there is one."""
    return " ".join(part for part in world.tray_tooltip(item) if part)


def case_restore(world):
    """"restore" with a saved end 10 minutes ahead resumes a session of about 600 s; the menu stops it and quits."""
    world.start_doubles(watcher=True)
    world.start_display(tray=False)
    saved_end = time.time() + 600
    world.write_settings(settings_for("restore", savedSessionActive="true", savedSessionEnd=f"{saved_end:.3f}"))
    world.start_app()

    item = wait_for("the tray icon to register as a StatusNotifierItem", world.tray_item, timeout=10)
    wait_for("the logind inhibitor", lambda: app_inhibitors(world), timeout=10)
    tooltip = wait_for("a tooltip with the remaining time",
                       lambda: (lambda text: text if "(10m)" in text or "(9m)" in text else None)(
                           tray_tooltip(world, item)))
    check(tooltip.startswith("Keeping the computer awake"), f"unexpected tooltip {tooltip!r}")

    def state_line():
        _, entries = world.tray_menu(item)
        return entries[0][1] if entries else ""

    line = wait_for("the state line with the time left",
                    lambda: (lambda text: text if re.fullmatch(r"Keeping awake: (9:5\d|10:00) left", text)
                             else None)(state_line()))
    settings = world.read_settings()
    resumed_end = float(settings["savedSessionEnd"])
    check(abs(resumed_end - saved_end) <= 1.5, f"the resumed session ends at {resumed_end}, saved was {saved_end}")
    check(truthy(settings.get("savedSessionActive")), "the resumed session is not saved")
    print(f"resumed: tooltip {tooltip!r}, state line {line!r}, end moved by {resumed_end - saved_end:+.3f} s")

    # While a host shows the menu, the countdown retitles the state line in place every second. A host that shows it
    # asks first, then says it opened it (as Plasma's and GNOME's do).
    menu, _ = world.tray_menu(item)
    menu.AboutToShow(0, dbus_interface=MENU_INTERFACE)
    menu.Event(0, "opened", dbus.String("", variant_level=1), dbus.UInt32(0), dbus_interface=MENU_INTERFACE)
    later = wait_for("the state line to count down",
                     lambda: (lambda text: text if text != line and text.startswith("Keeping awake: 9:") else None)(
                         state_line()), timeout=5)
    print(f"counting down: {later!r}")
    menu.Event(0, "closed", dbus.String("", variant_level=1), dbus.UInt32(0), dbus_interface=MENU_INTERFACE)

    menu, entries = world.tray_menu(item)
    titles = [("---" if separator else label) for _, label, _, separator, _ in entries]
    check(titles[1:] == ["---", "Stop", "Extend by 30 Minutes", "---", "Settings…", "About Corvane Website",
                         "Quit"], f"unexpected menu {titles}")
    stop = next(identifier for identifier, label, _, _, _ in entries if label == "Stop")
    click(menu, stop)
    wait_for("the inhibitor to go after Stop", lambda: not app_inhibitors(world), timeout=5)
    wait_for("the saved session to be cleared", lambda: not truthy(world.read_settings().get("savedSessionActive")),
             timeout=5)
    wait_for("the menu to show the stopped state", lambda: state_line() == "Sleep is allowed", timeout=5)

    menu, entries = world.tray_menu(item)
    quit_item = next(identifier for identifier, label, _, _, _ in entries if label == "Quit")
    click(menu, quit_item)
    try:
        status = world.app_process.wait(timeout=10 * PATIENCE)
    except subprocess.TimeoutExpired:
        raise Failure("Quit in the menu did not end the application")
    check(status == 0, f"the application ended with status {status} after Quit")
    print("Stop released the inhibitor and cleared the saved session; Quit ended the application with status 0")


def ink_bands(image, left, top, width, height, background, threshold=60):
    """Horizontal bands of rows inside the rectangle that hold pixels far from the background colour."""
    bands = []
    start = None
    for y in range(top, top + height):
        inked = any(distance(pixel(image, x, y), background) > threshold for x in range(left, left + width))
        if inked and start is None:
            start = y
        elif not inked and start is not None:
            bands.append((start, y - start))
            start = None
    if start is not None:
        bands.append((start, top + height - start))
    return bands


def panel_icon(world, wide=False):
    """The application's tray icon window (wider than tall with `wide`), once the panel has placed it on the
    screen; None before. The panel places the icon, and moves it as it sizes itself to it, so each look at the icon
    asks where it is."""
    width, height = (int(value) for value in world.screen.split("x")[:2])
    found = [w for w in world.app_windows() if w[4] <= 40 and (not wide or w[3] >= 2 * w[4]) and
             0 <= w[1] and w[1] + w[3] <= width and 0 <= w[2] and w[2] + w[4] <= height]
    return found[0] if found else None


def running_cup(world, name):
    """The tray icon window once the panel shows the orange cup of a running session in it; returns the icon and
    the screenshot `name` that shows it."""
    seen = {}

    def drawn():
        icon = panel_icon(world)
        if not icon:
            return None
        _, left, top, width, height = icon
        png, image = world.screenshot(name)
        background = pixel(image, left, top)
        region = [pixel(image, x, y) for y in range(top, top + height) for x in range(left, left + width)]
        seen.update(icon=icon, png=png, total=len(region),
                    differing=sum(1 for color in region if distance(color, background) > 40),
                    orange=sum(1 for color in region if is_orange(color)))
        return seen if seen["differing"] >= seen["total"] // 10 and seen["orange"] >= 20 else None

    # The first paint may reach the server a little after the window is mapped: look again until it is there.
    try:
        return wait_for("the running session's cup in the tray", drawn, timeout=10, interval=0.3)
    except Failure:
        raise Failure(f"the running session's cup is orange, but only {seen.get('differing')} of {seen.get('total')} "
                      f"pixels of the icon {seen.get('icon')} differ from the panel and {seen.get('orange')} are "
                      f"orange ({seen.get('png')})")


def case_tray_screenshots(world):
    """The cup is drawn in the tray (XEmbed under trayer), and its menu opens with the expected lines."""
    start_on_desktop(world, settings_for("alwaysOn"))
    wait_for("the logind inhibitor", lambda: app_inhibitors(world), timeout=10)

    # The tray icon is the application's only window at first: embedded in the panel at the top right.
    shown = running_cup(world, "tray")
    _, left, top, width, height = shown["icon"]
    check(width >= 16 and height >= 16, f"the tray icon window is only {width}x{height}")
    print(f"tray screenshot: {shown['png']} (icon window at {left},{top} size {width}x{height})")
    print(f"icon region: {shown['differing']} of {shown['total']} pixels differ from the panel, {shown['orange']} "
          "orange")

    # A click on the icon opens the menu.
    world.x("xdotool", "mousemove", str(left + width // 2), str(top + height // 2))
    world.x("xdotool", "click", "1")
    menu_window = wait_for("the menu window", lambda: [w for w in world.app_windows() if w[4] > 60], timeout=10)[0]
    _, menu_left, menu_top, menu_width, menu_height = menu_window
    # Inside the frame: the menu's own background a few pixels in from its top-left corner.
    inner = (menu_left + 3, menu_top + 3, menu_width - 6, menu_height - 6)

    def menu_lines():
        png, image = world.screenshot("tray-menu")
        return png, [band for band in ink_bands(image, *inner, pixel(image, inner[0], inner[1])) if band[1] >= 5]

    # An open-ended session: state line, Stop, Settings, About, Quit (separators are too faint to count).
    deadline = time.monotonic() + 10 * PATIENCE
    png, bands = menu_lines()
    while len(bands) != 5 and time.monotonic() < deadline:
        time.sleep(0.3)
        png, bands = menu_lines()
    print(f"menu screenshot: {png} (menu at {menu_left},{menu_top} size {menu_width}x{menu_height})")
    check(len(bands) == 5, f"expected 5 menu lines, found {len(bands)}: {bands}")
    print(f"menu shows {len(bands)} lines")
    # The README's picture: the menu under the panel with the cup it opened from.
    width = image_width(png)
    picture = os.path.join(world.output, "tray-menu-readme.png")
    check(world.x("convert", png, "-crop", f"{width - menu_left + 1}x{menu_top + menu_height + 1}+{menu_left - 1}+0",
                  "+repage", picture).returncode == 0, "convert could not cut the menu out")
    readme_pictures.keep("tray-menu.png", picture)

    world.x("xdotool", "key", "Escape")
    status = world.terminate_app()
    check(status == 0, f"the application ended with status {status} after SIGTERM")


def case_tray_timed(world):
    """A timed session draws the remaining time beside the cup, and the tray gives the icon room for it."""
    start_on_desktop(world, settings_for("restore", savedSessionActive="true", savedSessionEnd=f"{time.time() + 600:.3f}"))
    wait_for("the logind inhibitor", lambda: app_inhibitors(world), timeout=10)
    wait_for("a tray icon wider than tall", lambda: panel_icon(world, wide=True), timeout=10)

    def drawn():
        icon = panel_icon(world, wide=True) or (None, 0, 0, 0, 0)
        _, left, top, width, height = icon
        png, image = world.screenshot("tray-timed")
        background = pixel(image, left + width - 1, top)
        # The cup stands at the left in orange; the time to its right is drawn in the panel's text colour.
        cup = [pixel(image, x, y) for y in range(top, top + height) for x in range(left, left + height)]
        title = [pixel(image, x, y) for y in range(top, top + height) for x in range(left + height + 2, left + width)]
        return (icon, png, sum(1 for color in cup if is_orange(color)),
                sum(1 for color in title if distance(color, background) > 80 and not is_orange(color)))

    deadline = time.monotonic() + 10 * PATIENCE
    icon, png, cup, title = drawn()
    while (cup < 20 or title < 20) and time.monotonic() < deadline:
        time.sleep(0.3)
        icon, png, cup, title = drawn()
    print(f"timed tray screenshot: {png} (icon window {icon})")
    check(cup >= 20, "no orange cup at the left of the tray icon")
    check(title >= 20, "no remaining time drawn to the right of the cup")

    status = world.terminate_app()
    check(status == 0, f"the application ended with status {status} after SIGTERM")


# The menu's two shapes, as the tray shows them: (label or "---", children) per visible top-level entry.
MENU_OFF = [("Sleep is allowed", []), ("---", []),
            ("Keep Awake", ["Until Stopped", "30 Minutes", "1 Hour", "2 Hours", "---", "Custom…"]), ("---", []),
            ("Settings…", []), (f"About {APP_NAME}", []), ("Quit", [])]
MENU_RUNNING = [("Keeping awake until stopped", []), ("---", []), ("Stop", []), ("---", []), ("Settings…", []),
                (f"About {APP_NAME}", []), ("Quit", [])]


def menu_shape(entries):
    def label(entry):
        return "---" if entry[3] else entry[1]
    return [(label(entry), [label(child) for child in entry[4]]) for entry in entries]


USER_MANAGER = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "ClosedLid",
                            "user_manager.py")


def start_on_status_notifier_host(world, settings):
    """The doubles, a display without an XEmbed tray but with a StatusNotifierWatcher, and the application; returns
    the application's tray item once it has registered.

    The systemd user manager is there too, as on a desktop: every stop asks it about the watchdog agent, and without
    it the bus would try (and fail) to start one each time."""
    world.start_doubles()
    world.start_mock("user-manager", world.session_bus, ["--session", "--template", USER_MANAGER],
                     "org.freedesktop.systemd1")
    world.start_status_notifier_watcher()
    world.start_display(tray=False)
    world.write_settings(settings)
    world.start_app()
    return wait_for("the tray icon to register as a StatusNotifierItem", world.tray_item, timeout=10)


def wait_for_menu(world, item, shape, what):
    """Waits (polling briskly: the soak runs this hundreds of times) until the exported menu has `shape`; returns
    the menu object and its entries."""
    found = []

    def matches():
        menu, entries = world.tray_menu(item)
        found[:] = [menu_shape(entries)]
        return (menu, entries) if found[0] == shape else None

    try:
        return wait_for(what, matches, timeout=10, interval=0.02)
    except Failure as failure:
        raise Failure(f"{failure}; the menu shows {found[0] if found else 'nothing'}")


def kept_ids(entries):
    """The ids of the lines both shapes of the menu share: the state line and the application commands."""
    return [entries[index][0] for index in (0, 4, 5, 6)]


def on_stale_entry(call):
    """Makes a call on an entry that may have left the menu by now: then it is refused by name, as libdbusmenu's own
    menus refuse it."""
    try:
        call()
    except dbus.exceptions.DBusException as error:
        check(error.get_dbus_name() == "org.freedesktop.DBus.Error.InvalidArgs", f"a call on a stale entry: {error}")


def status_notifier_cycle(world, item, number, ids=None):
    """One start and stop as a host does it: open the Start submenu, choose Until Stopped, then choose Stop; the
    exported layout must be right after each rebuild, and the lines both shapes share keep the ids in `ids`.

    Like a real host the test is a step behind the application: after each choice it still closes, and reads
    again, the submenu it had opened, by the ids it had, before it reads the new layout."""
    menu, entries = wait_for_menu(world, item, MENU_OFF, f"the stopped menu before cycle {number}")
    check(ids is None or kept_ids(entries) == ids, f"the menu's lines changed ids in cycle {number}")
    start = entries[2]
    menu.AboutToShow(dbus.Int32(start[0]), dbus_interface=MENU_INTERFACE)
    menu.GetLayout(dbus.Int32(start[0]), -1, dbus.Array([], signature="s"), dbus_interface=MENU_INTERFACE)
    menu.Event(dbus.Int32(start[0]), "opened", dbus.Int32(0, variant_level=1), dbus.UInt32(0),
               dbus_interface=MENU_INTERFACE)
    click(menu, start[4][0][0])
    for stale in (start[0], start[4][0][0]):
        on_stale_entry(lambda: menu.Event(dbus.Int32(stale), "closed", dbus.Int32(0, variant_level=1),
                                          dbus.UInt32(0), dbus_interface=MENU_INTERFACE))
        on_stale_entry(lambda: menu.GetLayout(dbus.Int32(stale), -1, dbus.Array([], signature="s"),
                                              dbus_interface=MENU_INTERFACE))
        menu.GetGroupProperties(dbus.Array([dbus.Int32(stale)], signature="i"), dbus.Array([], signature="s"),
                                dbus_interface=MENU_INTERFACE)
    menu, entries = wait_for_menu(world, item, MENU_RUNNING, f"the running menu in cycle {number}")
    check(ids is None or kept_ids(entries) == ids, f"the menu's lines changed ids in cycle {number}")
    stop = entries[2][0]
    click(menu, stop)
    on_stale_entry(lambda: menu.Event(dbus.Int32(stop), "closed", dbus.Int32(0, variant_level=1), dbus.UInt32(0),
                                      dbus_interface=MENU_INTERFACE))
    menu.GetGroupProperties(dbus.Array([dbus.Int32(stop)], signature="i"), dbus.Array([], signature="s"),
                            dbus_interface=MENU_INTERFACE)
    wait_for_menu(world, item, MENU_OFF, f"the stopped menu after cycle {number}")
    check(world.app_process.poll() is None, f"the application ended in cycle {number}")


def case_tray_soak(world):
    """Hundreds of starts and stops through the menu a StatusNotifierItem host drives over D-Bus: every rebuild
    updates the one exported menu, which stays readable and right (under AddressSanitizer in the sanitizer
    build); afterwards the application still quits cleanly."""
    item = start_on_status_notifier_host(world, settings_for("off"))
    cycles = int(os.environ.get("CORVANE_SOAK_CYCLES", "200"))
    # A host that holds an item's id keeps a valid one: the lines that stay keep their ids through every rebuild.
    _, entries = wait_for_menu(world, item, MENU_OFF, "the first menu")
    ids = kept_ids(entries)
    started = time.monotonic()
    for number in range(1, cycles + 1):
        status_notifier_cycle(world, item, number, ids)
    print(f"{cycles} start/stop cycles through the exported menu in {time.monotonic() - started:.1f} s")
    check(not app_inhibitors(world), "an inhibitor is still held after the last Stop")
    status = world.terminate_app()
    check(status == 0, f"the application ended with status {status} after SIGTERM")
    check("AddressSanitizer" not in world.log("app"), "the sanitizer reported an error:\n" + world.log("app")[-3000:])


def open_tray_menu(world, icon):
    """Clicks the XEmbed tray icon and waits for its menu window."""
    _, left, top, width, height = icon
    world.x("xdotool", "mousemove", str(left + width // 2), str(top + height // 2))
    world.x("xdotool", "click", "1")
    return wait_for("the menu window", lambda: [w for w in world.app_windows() if w[4] > 60], timeout=10)[0]


def case_tray_quit_shortcut(world):
    """Ctrl+Q, shown beside Quit, quits while the menu is open in an XEmbed tray."""
    start_on_desktop(world, settings_for("alwaysOn"))
    wait_for("the logind inhibitor", lambda: app_inhibitors(world), timeout=10)
    open_tray_menu(world, running_cup(world, "tray-quit")["icon"])
    world.x("xdotool", "key", "ctrl+q")
    try:
        status = world.app_process.wait(timeout=10 * PATIENCE)
    except subprocess.TimeoutExpired:
        raise Failure("Ctrl+Q in the open menu did not end the application")
    check(status == 0, f"the application ended with status {status} after Ctrl+Q")
    check(not app_inhibitors(world), "the inhibitor outlived the application")
    print("Ctrl+Q in the open menu ended the application with status 0")


def outline_reads_on_panel(world, panel_colour):
    """The outlined cup of a stopped session, on an XEmbed panel of `panel_colour`, stands out from the panel."""
    start_on_desktop(world, settings_for("off"), panel_colour=panel_colour)
    wait_for("the tray icon window", lambda: panel_icon(world), timeout=10)

    def drawn():
        _, left, top, width, height = panel_icon(world) or (None, 0, 0, 0, 0)
        png, image = world.screenshot("tray-outline")
        background = pixel(image, left, top)
        ink, strongest = ink_against(image, (left, top, width, height), background)
        return png, background, ink, strongest

    # The first paint (in a grey that reads on any panel, before the panel is read), and the redraw once the panel
    # has been read, may reach the server a little late.
    deadline = time.monotonic() + 10 * PATIENCE
    png, background, ink, strongest = drawn()
    while (len(ink) < 40 or strongest < 4.5) and time.monotonic() < deadline:
        time.sleep(0.3)
        png, background, ink, strongest = drawn()
    print(f"outline screenshot: {png}; panel {background}, {len(ink)} pixels at 3:1 or more against it")
    check(len(ink) >= 40, f"the outline does not stand out from the panel {background}: {len(ink)} pixels do")
    check(strongest >= 4.5, f"the outline reaches only {strongest:.1f}:1 against the panel {background}")
    status = world.terminate_app()
    check(status == 0, f"the application ended with status {status} after SIGTERM")


def case_tray_outline_dark(world):
    """On a near-black panel (as GNOME's top bar) the outlined cup is drawn light."""
    outline_reads_on_panel(world, "0x1d1d1d")


def case_tray_outline_light(world):
    """On a light panel the outlined cup is drawn dark."""
    outline_reads_on_panel(world, "0xf6f5f4")


def ink_against(image, area, panel):
    """The pixels of `area` (left, top, width, height) that stand out from `panel` at 3:1 or more, and the strongest
    contrast among them."""
    left, top, width, height = area
    region = [pixel(image, x, y) for y in range(top, top + height) for x in range(left, left + width)]
    ink = [color for color in region if contrast(color, panel) >= 3]
    return ink, max((contrast(color, panel) for color in ink), default=1.0)


def colour_through_sessions(world, panel_colour):
    """Three timed sessions started and stopped from the command line on an XEmbed panel of `panel_colour`: each
    time, the time left beside the cup and then the outlined cup of the stopped state are drawn in a colour that
    reads on the panel."""
    panel = tuple(int(panel_colour[index:index + 2], 16) for index in (2, 4, 6))
    start_on_desktop(world, settings_for("off"), panel_colour=panel_colour)
    world.wait_for_name(world.session_bus, "com.quenmoor.CorvaneWebsite", "the instance's name on the session bus")

    def reads(what, area_of, name):
        last = {}

        def drawn():
            window = panel_icon(world)
            if not window:
                return None
            png, image = world.screenshot(name)
            ink, strongest = ink_against(image, area_of(window), panel)
            last.update(png=png, ink=len(ink), strongest=strongest, window=window)
            return last if len(ink) >= 20 and strongest >= 4.5 else None

        try:
            # Each look takes a picture of the screen, which a busy machine makes slowly.
            return wait_for(what, drawn, timeout=40, interval=0.3)
        except Failure:
            raise Failure(f"{what}: on the panel {panel} only {last.get('ink')} pixels stand out, at most "
                          f"{last.get('strongest', 1):.1f}:1 (icon window {last.get('window')}, {last.get('png')})")

    for number in range(1, 4):
        status, _, err = run_command(world, "--start", "5")
        check(status == 0, f"--start 5 (session {number}) ended with status {status}: {err!r}")
        # The orange cup at the left, the time in the panel's colour to its right.
        shown = reads(f"the time left in session {number} to read on the panel",
                      lambda w: (w[1] + w[4] + 2, w[2], max(1, w[3] - w[4] - 2), w[4]),
                      f"tray-{panel_colour}-session-{number}")
        status, _, err = run_command(world, "--stop")
        check(status == 0, f"--stop (session {number}) ended with status {status}: {err!r}")
        stopped = reads(f"the outlined cup after session {number} to read on the panel",
                        lambda w: (w[1], w[2], w[3], w[4]) if w[3] <= w[4] + 4 else (0, 0, 0, 0),
                        f"tray-{panel_colour}-stopped-{number}")
        print(f"session {number} on {panel}: time left at {shown['strongest']:.1f}:1, stopped cup at "
              f"{stopped['strongest']:.1f}:1 ({stopped['png']})")
    status = world.terminate_app()
    check(status == 0, f"the application ended with status {status} after SIGTERM")


def run_command(world, *arguments):
    done = subprocess.run([world.app] + list(arguments), env=world.env, capture_output=True, text=True,
                          timeout=30 * PATIENCE)
    return done.returncode, done.stdout, done.stderr


def case_tray_sessions_light(world):
    """On trayer's light grey the icon stays dark through sessions."""
    colour_through_sessions(world, "0xdcdad5")


def case_tray_sessions_dark(world):
    """On a near-black panel the icon stays light through sessions."""
    colour_through_sessions(world, "0x1d1d1d")


def install_symbolic_icons(world):
    """Installs the panel symbols as the package does, in an icon theme folder of the world's own, and points the
    application's data folders at it."""
    data = os.path.join(world.root, "share")
    e2e_support.install_symbolic_icons(os.path.join(data, "icons"))
    world.env["XDG_DATA_DIRS"] = data


def tray_icon(item):
    """The tray item's icon name and the sizes of the images it sends along."""
    name = item.Get(e2e_support.ITEM_INTERFACE, "IconName", dbus_interface=dbus.PROPERTIES_IFACE)
    pixmaps = item.Get(e2e_support.ITEM_INTERFACE, "IconPixmap", dbus_interface=dbus.PROPERTIES_IFACE)
    return str(name), [(int(width), int(height)) for width, height, _ in pixmaps]


def case_tray_symbolic_icon(world):
    """A StatusNotifierItem host gets the outlined cup as the installed symbolic theme icon, which it recolours to
    suit its panel; the orange cup of a running session comes as an image."""
    install_symbolic_icons(world)
    item = start_on_status_notifier_host(world, settings_for("off"))
    off = "com.quenmoor.CorvaneWebsite.cup.and.saucer-symbolic"
    name, sizes = wait_for("the symbolic icon name", lambda: (lambda icon: icon if icon[0] == off else None)(
        tray_icon(item)), timeout=10)
    check(sizes, "no image is sent along with the icon name")
    print(f"stopped: icon name {name!r}, images {sizes}")

    menu, entries = wait_for_menu(world, item, MENU_OFF, "the stopped menu")
    click(menu, entries[2][4][0][0])
    name, sizes = wait_for("the running session's image", lambda: (lambda icon: icon if icon[0] == "" else None)(
        tray_icon(item)), timeout=10)
    check(sizes, "the running session's cup has no image")
    print(f"running: no icon name, images {sizes}")
    status = world.terminate_app()
    check(status == 0, f"the application ended with status {status} after SIGTERM")


def case_tray_status_notifier_timed(world):
    """On a StatusNotifier host a timed session shows the orange cup alone, square at every size the host may pick,
    and the time left as the item's label (with its guide) and in the tooltip; the item says it is a menu, and
    activating it is refused and opens no window of the application's own (the host shows the exported menu)."""
    install_symbolic_icons(world)
    end = time.time() + 600
    item = start_on_status_notifier_host(world, settings_for("restore", savedSessionActive="true",
                                                             savedSessionEnd=f"{end:.3f}"))
    properties = dbus.Interface(item, dbus.PROPERTIES_IFACE)
    label = wait_for("the time left as the item's label", lambda: (lambda text: text if text in ("10m", "9m") else None)(
        str(properties.Get(e2e_support.ITEM_INTERFACE, "XAyatanaLabel"))), timeout=10)
    guide = str(properties.Get(e2e_support.ITEM_INTERFACE, "XAyatanaLabelGuide"))
    check(len(guide) == len(label) and not any(c.isdigit() and c != "0" for c in guide), f"label guide {guide!r}")
    check(bool(properties.Get(e2e_support.ITEM_INTERFACE, "ItemIsMenu")), "the item does not say it is a menu")
    name, sizes = tray_icon(item)
    check(name == "" and sizes and all(width == height for width, height in sizes),
          f"the running session's icon is {name!r} at {sizes}")
    check(f"({label})" in tray_tooltip(world, item), f"the tooltip {tray_tooltip(world, item)!r} lacks {label}")
    before = world.app_windows()
    # Refused, so that Plasma, which sends a left click as Activate, shows the exported menu instead.
    try:
        item.Activate(dbus.Int32(10), dbus.Int32(10), dbus_interface=e2e_support.ITEM_INTERFACE)
        refusal = None
    except dbus.DBusException as error:
        refusal = error.get_dbus_name()
    check(refusal == "org.freedesktop.DBus.Error.NotSupported", f"Activate was answered with {refusal!r}")
    # A call after it is answered only once Activate has been handled.
    properties.Get(e2e_support.ITEM_INTERFACE, "Status")
    check(world.app_windows() == before, f"Activate opened a window: {world.app_windows()}")
    print(f"timed session: label {label!r} (guide {guide!r}), square images {sizes}, Activate refused ({refusal}) "
          "and no window")
    status = world.terminate_app()
    check(status == 0, f"the application ended with status {status} after SIGTERM")


def case_command_line(world):
    """Maintenance mode runs without any display and says nothing; a normal start without one explains itself."""
    environment = dict(world.env)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
        environment.pop(name, None)

    # Together with --show-settings only the unregistration runs: no display is needed and nothing is printed.
    done = subprocess.run([world.app, "--show-settings", "--unregister-watchdog"], env=environment,
                          capture_output=True, timeout=30 * PATIENCE)
    check(done.returncode == 0, f"--unregister-watchdog ended with status {done.returncode}")
    check(done.stdout == b"" and done.stderr == b"",
          f"--unregister-watchdog printed {done.stdout!r} {done.stderr!r}")

    # A normal start needs a display; the status of its own tells the session bus's caller why a start failed.
    done = subprocess.run([world.app], env=environment, capture_output=True, timeout=30 * PATIENCE)
    check(done.returncode == 3, f"a start without a display ended with status {done.returncode}")
    lines = done.stderr.decode().splitlines()
    check(len(lines) == 1 and "xvfb-run" in lines[0], f"a start without a display said {lines}")

    # Only the exact argument selects maintenance mode; a wrong command line exits 2 with one line in the
    # terminal's language, naming what is wrong and pointing to --help, and starts nothing.
    cases = [
        (["--Unregister-Watchdog"], "C.UTF-8", "Unknown argument “--Unregister-Watchdog”. See “CorvaneWebsite --help”."),
        (["--unregister-watchdog=1"], "C.UTF-8", "Unknown argument “--unregister-watchdog=1”."),
        (["--bogus"], "C.UTF-8", "Unknown argument “--bogus”."),
        (["--bogus"], "de_DE.UTF-8", "Unbekanntes Argument „--bogus“. Siehe „CorvaneWebsite --help“."),
        ([""], "C.UTF-8", "An argument is empty."),
        (["--start", "5", "--show-settings"], "C.UTF-8", "“--show-settings” cannot be combined"),
        (["--while", "--", ""], "C.UTF-8", "“--while --” needs a command to run."),
    ]
    for arguments, language, said in cases:
        done = subprocess.run([world.app] + arguments, env={**environment, "LANG": language}, capture_output=True,
                              timeout=30 * PATIENCE)
        lines = done.stderr.decode().splitlines()
        check(done.returncode == 2, f"{arguments} ended with status {done.returncode}: {lines}")
        check(len(lines) == 1 and said in lines[0] and "--help" in lines[0], f"{arguments} in {language} said {lines}")
    print("maintenance mode is silent and needs no display; a normal start without one explains how to run it; "
          f"{len(cases)} wrong command lines exit 2 with one line")


CASES = {
    "always_on": case_always_on,
    "command_line": case_command_line,
    "restore": case_restore,
    "tray_outline_dark": case_tray_outline_dark,
    "tray_outline_light": case_tray_outline_light,
    "tray_quit_shortcut": case_tray_quit_shortcut,
    "tray_screenshots": case_tray_screenshots,
    "tray_soak": case_tray_soak,
    "tray_status_notifier_timed": case_tray_status_notifier_timed,
    "tray_symbolic_icon": case_tray_symbolic_icon,
    "tray_timed": case_tray_timed,
    "tray_sessions_light": case_tray_sessions_light,
    "tray_sessions_dark": case_tray_sessions_dark,
}


if __name__ == "__main__":
    sys.exit(desktop_support.main(CASES))
