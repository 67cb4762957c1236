#!/usr/bin/python3
"""End-to-end tests of the display held on X11 desktops: the real CorvaneWebsite on Xvfb with openbox, a session
started from the command line, and what blanks the screen asked for its own view of it. With xfce4-power-manager
(and its settings daemon, xfconfd) on the session bus: its list of inhibitors and the X server's blanking, which it
turns off while inhibited. With no screen saver service at all: the X server's own saver, which must not come on
however long the display is idle. The buses and mocks are the desktop suite's.

Usage: dbus-run-session -- /usr/bin/python3 display_e2e.py CASE --app PATH --output DIR
"""

import os
import shutil
import subprocess
import sys

# The machinery the end-to-end suites share lives one folder up, wherever CTest runs this from; no compiled copy of
# it is left in the source tree.
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.dont_write_bytecode = True
import desktop_support  # noqa: E402
from desktop_support import APP_NAME, PATIENCE, app_inhibitors, settings_for, wait_for  # noqa: E402
from e2e_support import check  # noqa: E402

XFCONFD = "/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd"
POWER_MANAGER = ("org.freedesktop.PowerManagement", "/org/freedesktop/PowerManagement/Inhibit",
                 "org.freedesktop.PowerManagement.Inhibit")
# The X server's screen saver, short enough to come on within the case.
SAVER_SECONDS = 2


class World(desktop_support.World):
    """The desktop suite's world with the application's own command line and the X server's saver at hand."""

    def command(self, *arguments):
        """Runs the application's command line against the running instance; returns (status, standard output)."""
        done = subprocess.run([self.app] + list(arguments), env=self.env, capture_output=True, text=True,
                              timeout=30 * PATIENCE)
        return done.returncode, done.stdout.strip()

    def saver(self):
        """The X server's screen saver as (state, idle milliseconds): state is "on", "off", "cycle" or "disabled"."""
        from Xlib import display
        from Xlib.ext import screensaver
        connection = display.Display(self.env["DISPLAY"])
        try:
            info = connection.screen().root.screensaver_query_info()
            states = {screensaver.StateOn: "on", screensaver.StateOff: "off", screensaver.StateCycle: "cycle"}
            return states.get(info.state, "disabled"), info.idle
        finally:
            connection.close()

    def saver_timeout(self):
        """The X server's screen saver timeout in seconds, as `xset q` shows it."""
        for line in self.x("xset", "q").stdout.splitlines():
            fields = line.split()
            if fields[:1] == ["timeout:"]:
                return int(fields[1])
        return None

    def saver_comes_on(self):
        """Whether the X server's saver is on once the display has been idle for longer than its short timeout,
        counted from now; read as soon as the server says that much idle time has gone by."""
        check(self.x("xset", "s", str(SAVER_SECONDS), "0").returncode == 0, "xset could not set the saver's delay")
        check(self.x("xset", "s", "reset").returncode == 0, "xset could not reset the saver")
        state, _ = wait_for("the display to be idle beyond the saver's delay",
                            lambda: (lambda seen: seen if seen[1] >= (SAVER_SECONDS + 2) * 1000 else None)(
                                self.saver()), timeout=30)
        return state == "on"

    def power_manager_inhibitors(self):
        import dbus
        inhibit = dbus.Interface(self.session_bus.get_object(POWER_MANAGER[0], POWER_MANAGER[1]), POWER_MANAGER[2])
        return [str(name) for name in inhibit.GetInhibitors()]


def start_session(world, settings):
    """The application started with `settings`, then a session of 30 minutes started from the command line."""
    world.write_settings(settings)
    world.start_app()
    wait_for("the application's name on the bus",
             lambda: world.session_bus.name_has_owner("com.quenmoor.CorvaneWebsite"), timeout=20)
    status, _ = world.command("--start", "30")
    check(status == 0, f"--start 30 ended with status {status}")


def case_xfce_power_manager(world):
    """xfce4-power-manager lists the session among its inhibitors and turns the X server's blanking off for it;
    the application says it holds the display; the stop gives both back."""
    for program in ("xfce4-power-manager", XFCONFD):
        check(shutil.which(program) or os.path.exists(program), f"{program} is not installed")
    world.start_doubles(screensaver=False)
    world.start_display(tray=False)
    world.start("xfconfd", [XFCONFD])
    wait_for("xfconfd on the bus", lambda: world.session_bus.name_has_owner("org.xfce.Xfconf"))
    world.start("xfce4-power-manager", ["xfce4-power-manager", "--no-daemon"])
    wait_for("xfce4-power-manager on the bus", lambda: world.session_bus.name_has_owner("org.xfce.PowerManager"),
             timeout=30)
    blanking = wait_for("xfce4-power-manager to set the X server's blanking", world.saver_timeout)

    start_session(world, settings_for("off"))
    wait_for("xfce4-power-manager to list the session", lambda: APP_NAME in world.power_manager_inhibitors())
    wait_for("the X server's blanking to be turned off", lambda: world.saver_timeout() == 0)
    _, said = world.command("--status")
    check("holding display" in said, f"--status says {said!r}")
    print(f"xfce4-power-manager lists {world.power_manager_inhibitors()}; blanking {blanking} s -> 0; {said!r}")

    status, _ = world.command("--stop")
    check(status == 0, f"--stop ended with status {status}")
    wait_for("xfce4-power-manager to forget the session", lambda: not world.power_manager_inhibitors())
    wait_for("the X server's blanking to come back", lambda: world.saver_timeout() == blanking)
    check(world.terminate_app() == 0, "the application did not end cleanly")


def case_x_server_saver(world):
    """Without any screen saver service the X server's own saver is what blanks: during a session it stays off
    however long the display is idle, and once the session ends it comes on after its delay again."""
    world.start_doubles(screensaver=False)
    world.start_display(tray=False)
    check(world.saver_comes_on(), "the X server's saver does not come on even without a session")

    start_session(world, settings_for("off"))
    _, said = world.command("--status")
    check("holding display" in said, f"--status says {said!r}")
    check(not world.saver_comes_on(), "the screen blanked during the session")
    print(f"the X server's saver stayed off through {SAVER_SECONDS + 2} s of idle time with a {SAVER_SECONDS} s "
          f"delay; {said!r}")

    status, _ = world.command("--stop")
    check(status == 0, f"--stop ended with status {status}")
    wait_for("the session to end", lambda: not app_inhibitors(world), timeout=10)
    check(world.saver_comes_on(), "the X server's saver stayed off after the session")
    check(world.terminate_app() == 0, "the application did not end cleanly")


CASES = {
    "xfce_power_manager": case_xfce_power_manager,
    "x_server_saver": case_x_server_saver,
}


if __name__ == "__main__":
    sys.exit(desktop_support.main(CASES, ["app", "logind", "xfconfd", "xfce4-power-manager"], World))
