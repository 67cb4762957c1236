#!/usr/bin/python3
"""End-to-end tests of the settings window: the real CorvaneWebsite on a private desktop (Xvfb with openbox, the
mocked logind, screensaver and StatusNotifierWatcher of the desktop suite), opened with "--show-settings" or from
the tray menu, clicked with xdotool, and photographed in English and German.

Usage: dbus-run-session -- /usr/bin/python3 settings_e2e.py CASE --app PATH --output DIR
"""

import os
import sys

# The machinery the end-to-end suites share lives one folder up, wherever CTest runs this from; no compiled copy of
# it is left in the source tree.
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.dont_write_bytecode = True
import desktop_support  # noqa: E402
import readme_pictures  # noqa: E402
import x11_ping  # noqa: E402
from e2e_support import Failure  # noqa: E402
from desktop_support import click, distance, pixel, read_ppm, wait_for  # noqa: E402
from e2e_support import PATIENCE, check  # noqa: E402

WINDOW_SIZE = (500, 830)
# The widest scroll bar a Qt style draws at the window's trailing edge.
COLUMN_SCROLL_BAR = 20
# Qt appends the application's name to a title that does not end with it; these end with it.
TITLES = {"en": "Settings — Corvane Website", "de": "Einstellungen — Corvane Website"}
LOCALES = {"en": "C.UTF-8", "de": "de_DE.UTF-8"}
SETTINGS_ITEM = {"en": "Settings…", "de": "Einstellungen …"}
# Every key a save writes.
SAVED_KEYS = ("preventDisplay", "preventIdle", "preventDisk", "showRemaining", "launchBehavior", "scheduleEnabled",
              "scheduleStartHour", "scheduleStartMinute", "scheduleEndHour", "scheduleEndMinute", "appWatchRules",
              "stopOnLowBattery", "lowBatteryThreshold", "preventClosedLidSleep", "preventWhileFullscreen",
              "preventWhileAudio")


class World(desktop_support.World):
    """The desktop suite's world on a screen tall enough for the whole settings window."""

    screen = "1024x960x24"

    def start_app_with(self, arguments):
        self.app_process = self.start("app", [self.app] + arguments)
        return self.app_process

    def settings_windows(self):
        """The application's visible windows of the settings window's size."""
        return [w for w in self.app_windows() if (w[3], w[4]) == WINDOW_SIZE]

    def window_name(self, window):
        return self.x("xdotool", "getwindowname", window).stdout.strip()

    def window_image(self, window, name):
        """Captures one window's contents; returns (png path, image)."""
        ppm = os.path.join(self.root, name + ".ppm")
        png = os.path.join(self.output, name + ".png")
        check(self.x("import", "-window", window, "-depth", "8", ppm).returncode == 0,
              f"import could not capture window {window}")
        check(self.x("convert", ppm, png).returncode == 0, "convert could not write " + png)
        return png, read_ppm(ppm)

    def handled(self, window):
        """Returns once the application has handled all input sent to `window` so far and painted what it
        changed."""
        pinger = x11_ping.Pinger(self.env["DISPLAY"])
        try:
            check(pinger.answered(int(window), 10 * PATIENCE), f"window {window} does not answer pings")
        finally:
            pinger.close()

    def idle_window_image(self, window, name):
        """`window_image` once the application has handled all input sent to the window so far."""
        self.handled(window)
        return self.window_image(window, name)

    def key(self, window, *keys):
        self.x("xdotool", "windowactivate", "--sync", window)
        self.x("xdotool", "key", "--delay", "80", *keys)


def ink_rows(image, background, left, right, threshold=90):
    """The rows (y) that hold pixels far from the background between the columns left and right."""
    width, height, _ = image
    return [y for y in range(height)
            if any(distance(pixel(image, x, y), background) > threshold for x in range(left, min(right, width)))]


def bands(rows):
    """Runs of consecutive rows as (first row, height)."""
    found = []
    for y in rows:
        if found and y == found[-1][0] + found[-1][1]:
            found[-1] = (found[-1][0], found[-1][1] + 1)
        else:
            found.append((y, 1))
    return found


def checkboxes(image):
    """The checkbox boxes at the column's leading edge, top to bottom, as (vertical centre, checked). A box is a
    run of rows whose pixels just inside its left and right borders are the palette's base colour (white), which
    nothing else at that edge is; it is checked when its inside holds a dark mark."""
    _, height, _ = image
    found = []
    run = 0
    for y in range(height):
        if pixel(image, 25, y) == (255, 255, 255) and pixel(image, 36, y) == (255, 255, 255):
            run += 1
            continue
        if 8 <= run <= 20:
            top = y - run
            marked = any(max(pixel(image, x, row)) < 100 for x in range(26, 36) for row in range(top, y))
            found.append((top + run // 2, marked))
        run = 0
    return found


def describe(image, background):
    """A few figures of a settings window's picture: the rows of text and controls, where ink begins and ends."""
    width, height, rgb = image
    # The column, without the scroll bar at the trailing edge.
    column = width - COLUMN_SCROLL_BAR
    rows = ink_rows(image, background, 0, column)
    inked_columns = [x for x in range(column) if any(distance(pixel(image, x, y), background) > 90
                                                     for y in range(0, height, 2))]
    return {
        "bands": bands(rows),
        "left": min(inked_columns) if inked_columns else None,
        "right": max(inked_columns) if inked_columns else None,
        "distinct colours": len({rgb[i:i + 3] for i in range(0, len(rgb), 3 * 7)}),
    }


def start_desktop(world, language="en"):
    """The doubles and a display with a window manager, in the given language; the tray is the mocked watcher."""
    world.env["LANG"] = LOCALES[language]
    world.start_doubles(watcher=True)
    world.start_display(tray=False)


def settle(world, window):
    """Waits until the window manager has framed and focused a window that was just mapped: until then the window
    still stands where it was mapped, and a click aimed at it would land beside it."""
    def framed_position():
        tree = world.x("xwininfo", "-id", window, "-tree").stdout
        if "Parent window id:" not in tree or "(the root window)" in tree.split("Parent window id:")[1].split("\n")[0]:
            return None
        return world.x("xdotool", "getwindowgeometry", window).stdout

    world.x("xdotool", "windowactivate", "--sync", window)
    previous = [None]

    def stable():
        position = framed_position()
        settled = position is not None and position == previous[0]
        previous[0] = position
        return settled

    wait_for("the window to be framed where it stays", stable, timeout=5, interval=0.2)


def open_on_desktop(world, language, settings):
    start_desktop(world, language)
    world.write_settings(settings)
    world.start_app_with(["--show-settings"])
    window = wait_for("the settings window", world.settings_windows, timeout=15)[0][0]
    settle(world, window)
    title = world.window_name(window)
    check(title == TITLES[language], f"the settings window is titled {title!r}")
    return window


def photograph(world, window, name):
    """The window's picture once its first paint has reached the server, with its figures."""
    def painted():
        png, image = world.window_image(window, name)
        # The leading inset, clear of the scroll bar that the column's last triggers need.
        background = pixel(image, 8, 825)
        figures = describe(image, background)
        return (png, image, background, figures) if len(figures["bands"]) >= 16 else None

    return wait_for(f"the settings window to be painted ({name})", painted, timeout=10, interval=0.3)


def check_layout(figures, language):
    bands_found = figures["bands"]
    # The heading hangs from the top inset, the column from the leading inset, and nothing runs past the column.
    check(15 <= bands_found[0][0] <= 32, f"{language}: the first line starts at y={bands_found[0][0]}")
    check(18 <= figures["left"] <= 28, f"{language}: ink starts at x={figures['left']}")
    check(figures["right"] <= 500 - 12, f"{language}: ink reaches x={figures['right']}, past the column")
    # The column runs on below the window (the fullscreen and sound triggers close it): a scroll bar offers the rest.
    check(bands_found[-1][0] + bands_found[-1][1] >= 800, f"{language}: the column ends above the bottom edge")
    check(figures["distinct colours"] > 20, f"{language}: only {figures['distinct colours']} colours: not painted")


def case_settings_window(world):
    """"--show-settings" opens the window; a click on a checkbox writes the file at once; Escape hides the window and
    the tray menu's Settings item brings the same one back."""
    window = open_on_desktop(world, "en", desktop_support.settings_for("off", preventDisplay="true"))
    png, image, background, figures = photograph(world, window, "settings-en")
    print(f"settings window {window}: {png}, {len(figures['bands'])} bands of ink, x {figures['left']}..{figures['right']}")
    check_layout(figures, "en")

    # Ten checkboxes, each showing its stored value: display, idle, disk, closed lid, remaining time, schedule,
    # battery (stored or default) and the login item (no autostart entry in this home).
    boxes = checkboxes(image)
    states = [checked for _, checked in boxes]
    # Then the fullscreen and sound triggers, off by default, at the foot of the window.
    check(states == [True, True, False, False, True, False, True, False, False, False],
          f"checkboxes at the leading edge: {boxes}")
    display_y = boxes[0][0]
    before = world.read_settings()
    check("scheduleStartHour" not in before and "lowBatteryThreshold" not in before,
          f"the settings file was written before any change: {before}")
    world.x("xdotool", "mousemove", "--window", window, "30", str(display_y))
    world.x("xdotool", "click", "1")
    # Each value is its own synced write, so the file is read until the last of them is there.
    written = wait_for("the click to be written",
                       lambda: (lambda values: values if values.get("preventDisplay") == "false" and
                                all(key in values for key in SAVED_KEYS) else None)(world.read_settings()),
                       timeout=5)
    check(written["launchBehavior"] == "off" and written["lowBatteryThreshold"] == "20",
          f"unexpected values written: {written}")
    print(f"one click wrote all {len(SAVED_KEYS)} values: preventDisplay={written['preventDisplay']}")

    # The window hides on Escape and comes back, the same window, from the tray menu.
    world.key(window, "Escape")
    wait_for("the window to hide", lambda: not world.settings_windows(), timeout=5)
    item = wait_for("the tray icon to register", world.tray_item, timeout=10)
    menu, entries = world.tray_menu(item)
    settings_item = next((identifier for identifier, label, _, _, _ in entries if label == SETTINGS_ITEM["en"]), None)
    check(settings_item is not None, f"no Settings item in the menu: {[entry[1] for entry in entries]}")
    click(menu, settings_item)
    again = wait_for("the window to come back", world.settings_windows, timeout=5)[0][0]
    check(again == window, f"a new window {again} opened instead of {window}")
    settle(world, window)
    _, image_again, _, _ = photograph(world, window, "settings-en-reopened")
    states = [checked for _, checked in checkboxes(image_again)]
    check(states == [False, True, False, False, True, False, True, False, False, False],
          f"after reopening the checkboxes show {states}")

    # The login item is the XDG autostart entry, written when its checkbox is switched on.
    autostart = os.path.join(world.config_home, "autostart", "com.quenmoor.CorvaneWebsite.desktop")
    check(not os.path.exists(autostart), "an autostart entry exists before the checkbox was switched on")
    # The keyboard: the focus is back on the display checkbox clicked before, and three steps back, behind the
    # sound and fullscreen triggers, is the login item.
    world.key(window, "shift+Tab", "shift+Tab", "shift+Tab", "space")
    entry = wait_for("the autostart entry", lambda: os.path.exists(autostart) and open(autostart).read(), timeout=5)
    check(f"Exec={world.app}" in entry or f'Exec="{world.app}"' in entry, f"the autostart entry runs something else: {entry}")
    print(f"login item on: {autostart}")

    status = world.terminate_app()
    check(status == 0, f"the application ended with status {status} after SIGTERM")


def case_settings_login_item_refused(world):
    """When the autostart entry cannot be written, the click shows one error alert, the checkbox goes back to the
    real state and the other values stay written."""
    # A regular file where the autostart folder belongs: no one, not even root, can create the entry below it.
    with open(os.path.join(world.config_home, "autostart"), "w") as file:
        file.write("not a folder\n")
    window = open_on_desktop(world, "en", desktop_support.settings_for("restore", preventDisplay="false"))
    _, image, _, _ = photograph(world, window, "settings-login-before")
    boxes = checkboxes(image)
    world.x("xdotool", "mousemove", "--window", window, "30", str(boxes[7][0]), "click", "1")

    alert = wait_for("the error alert", lambda: [w for w in world.app_windows() if w[0] != window], timeout=10)[0]
    png, _ = world.window_image(alert[0], "settings-login-refused-alert")
    print(f"error alert {alert[0]} ({alert[3]}x{alert[4]}): {png}")
    written = world.read_settings()
    check(all(key in written for key in SAVED_KEYS), f"the values were not written before the alert: {written}")
    world.key(alert[0], "Return")
    wait_for("the alert to close", lambda: not [w for w in world.app_windows() if w[0] != window], timeout=5)

    def shown():
        _, picture = world.window_image(window, "settings-login-after")
        states = [checked for _, checked in checkboxes(picture)]
        return states if len(states) == 10 and states[7] is False else None

    states = wait_for("the checkbox to show the real state", shown, timeout=5, interval=0.2)
    check(states == [False, True, False, False, True, False, True, False, False, False], f"after the alert: {states}")
    print("the refused login item showed one alert and the checkbox went back to off")
    status = world.terminate_app()
    check(status == 0, f"the application ended with status {status} after SIGTERM")


def case_settings_german(world):
    """The window in German: its title, and every text within the column without scrolling."""
    rules = [("firefox-esr", "Firefox ESR", "frontmost"), ("vlc", "VLC media player", "running")]
    stored = ",".join(f'{{\\"bundleIdentifier\\":\\"{identifier}\\",\\"displayName\\":\\"{name}\\",'
                      f'\\"condition\\":\\"{condition}\\"}}' for identifier, name, condition in rules)
    window = open_on_desktop(world, "de", desktop_support.settings_for("restore", appWatchRules=f'"@ByteArray([{stored}])"'))
    png, _, _, figures = photograph(world, window, "settings-de")
    print(f"German settings window: {png}, {len(figures['bands'])} bands of ink, x {figures['left']}..{figures['right']}")
    check_layout(figures, "de")
    status = world.terminate_app()
    check(status == 0, f"the application ended with status {status} after SIGTERM")


DESKTOP_ENTRY = """[Desktop Entry]
Type=Application
Name={name}
Exec={program}
StartupWMClass={wm_class}
"""


def start_client(world, identifier, name, wm_class):
    """A real X client (an xterm of its own window class, which takes the focus as an editor would) with a desktop
    entry of its own, so that the workspace knows it by `identifier`; returns its window once it is mapped."""
    applications = os.path.join(world.data_home, "applications")
    os.makedirs(applications, exist_ok=True)
    with open(os.path.join(applications, identifier + ".desktop"), "w") as file:
        file.write(DESKTOP_ENTRY.format(name=name, program="xterm -class " + wm_class, wm_class=wm_class))
    world.start(name, ["xterm", "-class", wm_class])
    found = wait_for(f"the {name} window", lambda: world.x("xdotool", "search", "--onlyvisible", "--class",
                                                           wm_class).stdout.split(), timeout=10)
    return found[0]


def case_settings_rule_frontmost(world):
    """A running X client added in the window as a rule and switched to "frontmost" starts a session when it is
    focused and ends it when another window is, with no restart; all of it with the keyboard."""
    start_desktop(world)
    editor = start_client(world, "test.editor", "Editor", "EditorTerm")
    shell = start_client(world, "test.shell", "Shell", "ShellTerm")
    world.write_settings(desktop_support.settings_for("off"))
    world.start_app_with(["--show-settings"])
    window = wait_for("the settings window", world.settings_windows, timeout=15)[0][0]
    settle(world, window)
    _, image, _, _ = photograph(world, window, "settings-rule-before")
    check(not desktop_support.app_inhibitors(world), "a session runs before any rule exists")

    # The keyboard takes over from the battery checkbox, clicked twice to give it the focus and leave it as it was.
    # Back from it: the choose button, the add button, the candidates ("Editor", then "Shell").
    battery_y = checkboxes(image)[6][0]
    world.x("xdotool", "mousemove", "--window", window, "30", str(battery_y), "click", "--repeat", "2",
            "--delay", "300", "1")
    world.x("xdotool", "key", "--delay", "80", "shift+Tab", "shift+Tab", "shift+Tab", "Down", "Tab", "space")
    added = wait_for("the rule to be stored", lambda: (lambda values: values.get("appWatchRules", "") if "test.shell"
                                                       in values.get("appWatchRules", "") else None)(
        world.read_settings()), timeout=5)
    check('running' in added, f"the new rule is not a running rule: {added}")
    # From the add button back over the candidates and the new row's remove button to its condition.
    world.x("xdotool", "key", "--delay", "80", "shift+Tab", "shift+Tab", "shift+Tab")
    # Both pictures are taken once the window has handled every key before them: the focus has reached the
    # condition, and then the condition has changed.
    _, running_image = world.idle_window_image(window, "settings-rule-running")
    world.x("xdotool", "key", "Down")
    stored = wait_for("the rule to become frontmost", lambda: (lambda values: values.get("appWatchRules", "") if
                                                               "frontmost" in values.get("appWatchRules", "") else
                                                               None)(world.read_settings()), timeout=5)
    print(f"stored through the keyboard: {stored}")
    # The row's pop-up shows the new condition: the picture changes there and nowhere else.
    png, image = world.idle_window_image(window, "settings-rule-frontmost")
    changed = [y for y in range(image[1]) if image[2][y * image[0] * 3:(y + 1) * image[0] * 3] !=
               running_image[2][y * image[0] * 3:(y + 1) * image[0] * 3]]
    check(changed, f"the condition pop-up does not show the new condition: {png} is unchanged")
    check(max(changed) - min(changed) < 40, f"rows {min(changed)}..{max(changed)} changed, not just the rule's row")
    print(f"window with the rule: {png} (rows {min(changed)}..{max(changed)} repainted)")
    check(not desktop_support.app_inhibitors(world), "a session started while the settings window was in front")

    world.x("xdotool", "windowactivate", "--sync", shell)
    held = wait_for("a session once Shell is in front", lambda: desktop_support.app_inhibitors(world), timeout=10)
    print(f"Shell in front: {held}")
    world.x("xdotool", "windowactivate", "--sync", editor)
    wait_for("the session to end once Editor is in front", lambda: not desktop_support.app_inhibitors(world), timeout=10)
    print("Editor in front: the session ended")
    status = world.terminate_app()
    check(status == 0, f"the application ended with status {status} after SIGTERM")


def small_screen(world, screen):
    """On a laptop's screen (a 28 px panel at the top, as trayer makes it) the window takes the height there is, in
    English and in German; Shift+Tab from the first control reaches the last, which scrolls into view."""
    world.screen = screen + "x24"
    width, height = (int(value) for value in screen.split("x"))
    world.start_doubles()
    world.start_display(tray=True)
    for language in ("en", "de"):
        world.env["LANG"] = LOCALES[language]
        world.write_settings(desktop_support.settings_for("off"))
        world.start_app_with(["--show-settings"])
        window = wait_for("the settings window", lambda: [w for w in world.app_windows() if w[3] == WINDOW_SIZE[0]
                                                          and w[4] > 100], timeout=15)[0][0]
        settle(world, window)
        title = world.window_name(window)
        check(title == TITLES[language], f"the settings window is titled {title!r}")

        seen = []

        def fitted():
            found = world.window_geometry(window)
            seen[:] = [found]
            return found if found and found[1] + found[3] <= height else None

        try:
            left, top, window_width, window_height = wait_for("the window to fit the screen", fitted, timeout=10)
        except Failure as failure:
            raise Failure(f"{failure}: the window is at {seen} on a screen {screen}")
        check(window_height < WINDOW_SIZE[1], f"{language} on {screen}: the window is {window_height} px high")
        _, before = world.window_image(window, f"settings-{screen}-{language}-top")
        world.key(window, "shift+Tab")

        def scrolled():
            png, image = world.window_image(window, f"settings-{screen}-{language}-last")
            return (png, image) if image[2] != before[2] else None

        png, _ = wait_for("the column to scroll to the focused last control", scrolled, timeout=10, interval=0.3)
        shot, _ = world.screenshot(f"settings-{screen}-{language}-screen")
        print(f"{language} on {screen}: window {window_width}x{window_height} at y={top}; last control: {png}; "
              f"screen: {shot}")

        # Escape closes an open pop-up first (the battery threshold's, three steps back past the fullscreen and
        # login checkboxes), then the window.
        def popup_open():
            return [w for w in world.app_windows() if w[0] != window and w[4] > 40]

        world.key(window, "shift+Tab", "shift+Tab", "shift+Tab", "alt+Down")
        wait_for("the pop-up to open", popup_open, timeout=5)
        world.x("xdotool", "key", "Escape")
        wait_for("the pop-up to close", lambda: not popup_open(), timeout=5)
        world.handled(window)
        check(any(w[0] == window for w in world.app_windows()), "Escape on the open pop-up closed the window")
        world.key(window, "Escape")
        wait_for("the window to close on the next Escape",
                 lambda: not any(w[0] == window for w in world.app_windows()), timeout=5)
        status = world.terminate_app()
        check(status == 0, f"the application ended with status {status} after SIGTERM")


def scroll_wheel(world, window, x, y, notches, down=True):
    """Turns the mouse wheel over the point (x, y) of the window, one notch at a time, as a user does."""
    world.x("xdotool", "mousemove", "--window", window, str(x), str(y))
    for _ in range(notches):
        world.x("xdotool", "click", "5" if down else "4")


def case_settings_wheel_scrolls_the_page(world):
    """On a 1280 x 720 screen the window scrolls; the wheel turned over the schedule's times and the pop-ups as the
    page passes under the pointer scrolls the page and changes nothing."""
    world.screen = "1280x720x24"
    world.start_doubles()
    world.start_display(tray=True)
    world.write_settings(desktop_support.settings_for("off"))
    before = world.read_settings()
    world.start_app_with(["--show-settings"])
    window = wait_for("the settings window", lambda: [w for w in world.app_windows() if w[3] == WINDOW_SIZE[0]
                                                      and w[4] > 100], timeout=15)[0][0]
    settle(world, window)
    _, top = world.window_image(window, "settings-wheel-top")
    # The "From" time: the first row of the schedule, below the automation checkbox, at the pickers' column.
    boxes = checkboxes(top)
    schedule_y = boxes[5][0]
    from_x = 24 + 60
    scroll_wheel(world, window, from_x, schedule_y + 34, 12)

    def scrolled():
        png, image = world.window_image(window, "settings-wheel-scrolled")
        return (png, image) if image[2] != top[2] else None

    png, _ = wait_for("the page to scroll", scrolled, timeout=10, interval=0.3)
    # Then back up over the same place, past the pop-ups of the launch behaviour.
    scroll_wheel(world, window, from_x, schedule_y + 34, 12, down=False)
    after = world.read_settings()
    check(after == before, f"the wheel changed the settings: {before} became {after}")
    status = world.terminate_app()
    check(status == 0, f"the application ended with status {status} after SIGTERM")
    check(world.read_settings() == before, f"the settings changed by the end: {world.read_settings()}")
    print(f"the wheel scrolled the page ({png}) and changed no setting")


def case_settings_pictures(world):
    """The README's pictures of the settings window, with every setting at its default: as it opens, and scrolled
    to its end with the wheel."""
    start_desktop(world)
    world.start_app_with(["--show-settings"])
    window = wait_for("the settings window", world.settings_windows, timeout=15)[0][0]
    settle(world, window)
    png, image, _, _ = photograph(world, window, "settings-window")
    check([checked for _, checked in checkboxes(image)] ==
          [True, True, True, False, True, False, True, False, False, False], "the window does not show the defaults")
    readme_pictures.keep("settings-window.png", png)

    # The wheel over the column's margin, where no control is, far more notches than the column is long; the page has
    # stopped at its end once the column's last line stands clear of the window's bottom and the picture holds.
    scroll_wheel(world, window, 8, 400, 20)
    seen = [None]

    def at_end():
        png, shot = world.window_image(window, "settings-window-end")
        bands = describe(shot, pixel(shot, 8, 825))["bands"]
        settled = shot[2] == seen[0] and bands and bands[-1][0] + bands[-1][1] < WINDOW_SIZE[1] - 10
        seen[0] = shot[2]
        return png if settled else None

    end = wait_for("the page to stop at its end", at_end, timeout=20, interval=0.3)
    readme_pictures.keep("settings-window-end.png", end)
    check(not os.path.exists(world.settings_path), "the settings were written while nothing was changed")
    status = world.terminate_app()
    check(status == 0, f"the application ended with status {status} after SIGTERM")


def case_settings_small_screen_1366(world):
    """The window on a 1366 x 768 screen."""
    small_screen(world, "1366x768")


def case_settings_small_screen_1280(world):
    """The window on a 1280 x 720 screen."""
    small_screen(world, "1280x720")


CASES = {
    "settings_pictures": case_settings_pictures,
    "settings_wheel_scrolls_the_page": case_settings_wheel_scrolls_the_page,
    "settings_small_screen_1366": case_settings_small_screen_1366,
    "settings_small_screen_1280": case_settings_small_screen_1280,
    "settings_login_item_refused": case_settings_login_item_refused,
    "settings_rule_frontmost": case_settings_rule_frontmost,
    "settings_window": case_settings_window,
    "settings_german": case_settings_german,
}


if __name__ == "__main__":
    sys.exit(desktop_support.main(CASES, ("app", "logind", "screensaver", "watcher", "Editor", "Shell"), World))
