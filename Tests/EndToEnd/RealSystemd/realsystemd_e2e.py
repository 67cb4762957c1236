#!/usr/bin/python3
"""End-to-end tests of what systemd itself does for closed-lid mode, against the machine's own systemd.

Each case boots a throw-away container (Tests/Support/systemd_container.py): systemd as PID 1, the real system bus,
logind and polkit, and the test user's real `user@UID.service` manager with its own bus. The project is installed
inside by its own install rules (`cmake --install` of the build tree, into the container's overlay), the sudoers
example is put in place as the README says (checked with `visudo -cf` first), and the application runs as the
logged-in test user on an Xvfb display with trayer as its tray. Nothing here is a stand-in: the real `sudo`, the
real helper masking the real sleep targets, the real guard unit, the real user timer running the real watchdog.

The figures the README cites (how long the flag outlives a killed application, or a logout) are printed as lines
starting with "figure:".

Usage: /usr/bin/python3 realsystemd_e2e.py CASE --build DIR --helper-path PATH --bindir DIR --docdir DIR
Exit status 0: passed; 1: failed; 77: skipped (not root, no namespaces, or the build cannot be installed inside).
"""

import argparse
import datetime
import functools
import os
import signal
import subprocess
import sys
import tempfile
import time
import traceback
import zoneinfo

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "Support"))
sys.dont_write_bytecode = True
import e2e_support  # noqa: E402
from e2e_support import check  # noqa: E402
from systemd_container import SKIP_STATUS, Container, Unavailable  # noqa: E402

USER = "corvane"
UID = 4711
MANAGER = f"user@{UID}.service"
HOME = f"/home/{USER}"
SLEEP_TARGETS = ("sleep.target", "suspend.target", "hibernate.target", "hybrid-sleep.target",
                 "suspend-then-hibernate.target")
DROP_IN = "/run/systemd/logind.conf.d/corvane-website.conf"
GUARD_UNIT = "corvane-website-sleep-guard.service"
AGENT_TIMER = "com.quenmoor.CorvaneWebsite.watchdog.timer"
AGENT_SERVICE = "com.quenmoor.CorvaneWebsite.watchdog.service"
LEASE = f"{HOME}/.local/share/quenmoor/CorvaneWebsite/closed-lid.lease"
SETTINGS = f"{HOME}/.config/quenmoor/CorvaneWebsite.conf"
APP_UNIT = "corvane-app.service"
APP_LOG = "/tmp/app.log"
# The user's login: a session that lasts, as a desktop login does, so that the user's manager keeps running while
# the application's own session comes and goes.
LOGIN_UNIT = "corvane-login.service"
# The container has its own network namespace and /tmp, so this display number is its own.
DISPLAY = ":1"
LEASE_STALE_AFTER = 90

WAITING = {"timeout": 30.0, "retry": Exception}
wait_for = functools.partial(e2e_support.wait_for, **WAITING)


class Machine:
    """The project installed in one booted container, with its test user."""

    def __init__(self, box, options):
        self.box = box
        self.options = options
        self.app = os.path.join(options.bindir, "CorvaneWebsite")
        self.sudoers_example = os.path.join(options.docdir, "examples", "sudoers", "corvane-website")

    def install(self):
        """Installs the build by its install rules, then the sudoers rule as the README says, and adds the user."""
        if hidden_inside(self.options.build):
            # The container cannot see this build tree: the same rules install into a staging folder here, whose
            # content is then copied into the container's root, owned by root as an install by root would be.
            with tempfile.TemporaryDirectory() as stage:
                os.chmod(stage, 0o755)
                subprocess.run(["cmake", "--install", self.options.build], env=dict(os.environ, DESTDIR=stage),
                               check=True, capture_output=True)
                self.box.copy_in(stage, "/")
        else:
            self.box.run(["cmake", "--install", self.options.build], capture=True)
        self.box.run(["sh", "-c", 'visudo -cf "$0" && install -m 0440 "$0" /etc/sudoers.d/', self.sudoers_example],
                     capture=True)
        self.box.add_user(USER, UID, groups=["sudo"])

    def root(self, *command, check=True):
        """Runs a command as root inside; returns its standard output."""
        return self.box.run(list(command), capture=True, check=check).stdout

    def as_user(self, *command, check=True):
        """Runs a command as the test user in a login session of its own; returns its standard output."""
        return self.box.run_as_user(USER, list(command), env={"DISPLAY": DISPLAY}, capture=True,
                                    check=check).stdout

    # What the system says.

    def masks(self):
        """`systemctl is-enabled` of each sleep target."""
        return dict(zip(SLEEP_TARGETS, self.root("systemctl", "is-enabled", *SLEEP_TARGETS, check=False).split()))

    def flag_set(self):
        masks = self.masks()
        ours = [state == "masked-runtime" for state in masks.values()]
        check(all(ours) or not any(ours), f"only some sleep targets are masked: {masks}")
        return all(ours)

    def lid_action(self):
        """The lid switch action logind has in force, as it reports it on the system bus."""
        reply = self.root("busctl", "get-property", "org.freedesktop.login1", "/org/freedesktop/login1",
                          "org.freedesktop.login1.Manager", "HandleLidSwitch")
        return reply.split()[-1].strip('"')

    def exists(self, path):
        return self.box.run(["test", "-e", path], check=False).returncode == 0

    def unit_property(self, unit, name):
        return self.root("systemctl", "show", f"--property={name}", "--value", unit).strip()

    def unit_active(self, unit):
        return self.unit_property(unit, "ActiveState") == "active"

    # The user's desktop and the application.

    def log_in(self):
        self.box.start_as_user(USER, ["sleep", "infinity"], unit=LOGIN_UNIT)
        wait_for("the user's manager", lambda: self.unit_active(MANAGER))

    def start_desktop(self):
        self.box.start_as_user(USER, ["Xvfb", DISPLAY, "-screen", "0", "800x600x24", "-nolisten", "tcp"],
                               unit="corvane-xvfb.service", log="/tmp/xvfb.log")
        wait_for("the X display", lambda: self.exists("/tmp/.X11-unix/X1"))
        self.box.start_as_user(USER, ["trayer", "--edge", "top", "--align", "right"], unit="corvane-tray.service",
                               env={"DISPLAY": DISPLAY}, log="/tmp/trayer.log")

    def write_settings(self, values):
        text = "[General]\n" + "".join(f"{key}={value}\n" for key, value in values.items())
        self.box.run_as_user(USER, ["sh", "-c", 'mkdir -p "${0%/*}" && cat > "$0"', SETTINGS], input=text,
                             capture=True)

    def start_app(self, settings, zone="UTC"):
        """Starts the application with `settings`, in the time zone `zone`, or the system's when none."""
        self.write_settings(settings)
        env = {"DISPLAY": DISPLAY, "LANG": "C.UTF-8"}
        if zone:
            env["TZ"] = zone
        self.box.start_as_user(USER, [self.app], unit=APP_UNIT, log=APP_LOG, env=env)
        wait_for("the application's process", lambda: self.box.main_pid(APP_UNIT))

    def closed_lid_session(self):
        """Logs the user in, starts the desktop and the application with closed-lid mode on at launch, and waits
        until the flag is set."""
        self.log_in()
        self.start_desktop()
        self.start_app({"launchBehavior": "alwaysOn", "preventClosedLidSleep": "true", "preventDisplay": "false",
                        "preventIdle": "true", "preventDisk": "false"})
        wait_for("the sleep targets masked", self.flag_set)

    def diagnostics(self):
        """What helps to see why a case failed."""
        parts = []
        for title, command in (("application log", ["cat", APP_LOG]),
                               ("journal", ["journalctl", "--no-pager", "-n", "80", "-o", "short-monotonic"]),
                               ("units", ["systemctl", "list-units", "--no-pager", "--all", "corvane*"])):
            result = self.box.run(command, capture=True, check=False)
            parts.append(f"--- {title} ---\n{result.stdout}{result.stderr}")
        return "\n".join(parts)


# The cases.


def case_session_then_quit(machine):
    """Closed-lid mode on and a session started: the real helper has masked the sleep targets for this boot, logind
    ignores the lid, the guard runs bound to the user's manager and the watchdog's timer runs under that manager.
    Quitting undoes all of it, and a sleep target the administrator masked before stays masked."""
    machine.root("systemctl", "mask", "--runtime", "hibernate.target")
    machine.closed_lid_session()

    check(set(machine.masks().values()) == {"masked-runtime"}, f"sleep targets: {machine.masks()}")
    check(machine.exists(DROP_IN), "the logind drop-in is missing")
    check(machine.lid_action() == "ignore", f"logind handles the lid with {machine.lid_action()!r}")
    check(machine.unit_active(GUARD_UNIT), "the guard unit is not running")
    check(MANAGER in machine.unit_property(GUARD_UNIT, "BindsTo").split(),
          f"the guard is bound to {machine.unit_property(GUARD_UNIT, 'BindsTo')!r}")
    wait_for("the watchdog's timer under the user's manager",
             lambda: machine.as_user("systemctl", "--user", "is-active", AGENT_TIMER, check=False).strip() ==
             "active")
    check(machine.exists(LEASE), "no lease")

    started = time.monotonic()
    machine.root("systemctl", "stop", APP_UNIT)  # SIGTERM, and waits until the application has ended
    took = time.monotonic() - started
    masks = machine.masks()
    check(masks["hibernate.target"] == "masked-runtime", f"the administrator's mask was undone: {masks}")
    check(all(state != "masked-runtime" for target, state in masks.items() if target != "hibernate.target"),
          f"sleep targets still masked after quitting: {masks}")
    check(not machine.exists(DROP_IN), "the logind drop-in outlived the quit")
    check(machine.lid_action() == "suspend", f"logind still handles the lid with {machine.lid_action()!r}")
    check(not machine.unit_active(GUARD_UNIT), "the guard outlived the quit")
    check(not machine.exists(LEASE), "the lease outlived the quit")
    timer = machine.as_user("systemctl", "--user", "is-active", AGENT_TIMER, check=False).strip()
    check(timer != "active", f"the watchdog's timer is {timer} after the quit")
    print("closed-lid mode set the real masks, drop-in, guard and timer; quitting undid them and kept the "
          "administrator's mask")
    print(f"figure: SIGTERM to the application ended, sleep given back: {took:.1f} s")


def case_lost_display(machine):
    """The X server dies under a closed-lid session: the application gives sleep back itself on its way out (the
    lease goes with it, and the user's manager, hence the guard, keeps running)."""
    machine.closed_lid_session()
    machine.root("kill", "-KILL", str(machine.box.main_pid("corvane-xvfb.service")))
    started = time.monotonic()
    wait_for("sleep given back after the display went away", lambda: not machine.flag_set(), interval=0.2)
    took = time.monotonic() - started
    wait_for("the application to end", lambda: machine.box.main_pid(APP_UNIT) == 0)
    check(not machine.exists(LEASE), "the lease outlived the application: it did not give sleep back itself")
    check(machine.unit_active(MANAGER), "the user's manager stopped: the guard, not the application, cleared the flag")
    check(not machine.unit_active(GUARD_UNIT), "the guard outlived the clear")
    print(f"figure: X server killed to sleep given back by the application: {took:.1f} s")


def watchdog_clears(machine, signal_name):
    """Sends the application `signal_name` once the flag is set and the watchdog's timer runs, then waits for the
    user's real timer to run the real watchdog, which must give sleep back once the lease is older than 90 s, and not
    before. Returns (seconds from the signal to sleep given back, the lease's age then, the lease's age at the
    signal)."""
    machine.closed_lid_session()
    wait_for("the watchdog's timer",
             lambda: machine.as_user("systemctl", "--user", "is-active", AGENT_TIMER, check=False).strip() ==
             "active")
    machine.root("kill", f"-{signal_name}", str(machine.box.main_pid(APP_UNIT)))
    signalled = time.monotonic()
    refreshed = float(machine.root("stat", "-c", "%.9Y", LEASE))
    # The clock inside is the machine's own (no time namespace), so wall times compare directly.
    age_at_signal = time.time() - refreshed

    # At most 90 s until the lease is stale, plus one timer interval (30 s); the wait allows for a slow machine.
    wait_for("the watchdog to give sleep back", lambda: not machine.flag_set(), timeout=240, interval=1.0)
    took = time.monotonic() - signalled
    stale_for = time.time() - refreshed
    check(stale_for > LEASE_STALE_AFTER, f"sleep came back when the lease was only {stale_for:.1f} s old")
    # The watchdog removes the lease once the helper has finished; nothing else removes it while the application
    # does not run.
    wait_for("the watchdog to remove the lease", lambda: not machine.exists(LEASE))
    check(not machine.exists(DROP_IN), "the logind drop-in is still there")
    wait_for("the guard to stop", lambda: not machine.unit_active(GUARD_UNIT))
    check(machine.unit_active(MANAGER), "the user's manager stopped: the guard, not the watchdog, cleared the flag")
    return took, stale_for, age_at_signal


def case_kill_then_watchdog(machine):
    """`kill -9` of the application: the watchdog gives sleep back after 90 s plus up to one timer interval."""
    took, stale_for, age_at_signal = watchdog_clears(machine, "KILL")
    print(f"figure: kill -9 to sleep given back: {took:.1f} s (lease {age_at_signal:.1f} s old at the kill, "
          f"{stale_for:.1f} s old at the clear)")


def case_hang_then_watchdog(machine):
    """The application stops responding (SIGSTOP: alive, but no more lease refreshes): the watchdog gives sleep
    back as after a crash, while the process still exists."""
    took, stale_for, age_at_signal = watchdog_clears(machine, "STOP")
    check(machine.box.main_pid(APP_UNIT) != 0, "the stopped application is gone")
    print(f"figure: hang (SIGSTOP) to sleep given back: {took:.1f} s (lease {age_at_signal:.1f} s old at the "
          f"stop, {stale_for:.1f} s old at the clear)")


def logout_clears(machine, crash_first, terminate=True):
    """Starts a closed-lid session, kills the application first when `crash_first`, then logs the user out: with
    `loginctl terminate-user` when `terminate`, else by ending each of the user's sessions as a logout does. Returns
    the seconds from the logout to sleep given back."""
    machine.closed_lid_session()
    if crash_first:
        machine.root("kill", "-KILL", str(machine.box.main_pid(APP_UNIT)))
        wait_for("the application to end", lambda: machine.box.main_pid(APP_UNIT) == 0)
        check(machine.flag_set(), "the flag did not outlive the killed application")
    started = time.monotonic()
    if terminate:
        machine.root("loginctl", "terminate-user", str(UID))
    else:
        running = [unit for unit in (APP_UNIT, "corvane-tray.service", "corvane-xvfb.service", LOGIN_UNIT)
                   if machine.unit_active(unit)]
        machine.root("systemctl", "stop", *running)
    wait_for("sleep given back after the logout", lambda: not machine.flag_set(), interval=0.2)
    took = time.monotonic() - started
    check(not machine.exists(DROP_IN), "the logind drop-in is still there")
    check(machine.lid_action() == "suspend", f"logind still handles the lid with {machine.lid_action()!r}")
    wait_for("the guard to stop", lambda: not machine.unit_active(GUARD_UNIT))
    if crash_first:
        check(not machine.unit_active(MANAGER), "the user's manager is still running after the logout")
        check(machine.exists(LEASE), "the lease is gone: the watchdog, not the guard, cleared the flag")
    return took


def case_logout_with_app(machine):
    """The user logs out (`loginctl terminate-user`) while the application holds the flag: sleep is back within
    seconds."""
    took = logout_clears(machine, crash_first=False)
    print(f"figure: logout with the application running to sleep given back: {took:.1f} s")


def case_logout_after_crash(machine):
    """The application was killed and the user logs out before the watchdog's time has come: the guard, stopped with
    the user's manager, gives sleep back; the lease it cannot reach stays for the next launch."""
    took = logout_clears(machine, crash_first=True)
    print(f"figure: logout (terminate-user) after a crash to sleep given back by the guard: {took:.1f} s")


def case_sessions_end_after_crash(machine):
    """As above, but the user's sessions simply end: logind stops the user's manager only after its
    UserStopDelaySec (10 s by default), and the guard follows it."""
    took = logout_clears(machine, crash_first=True, terminate=False)
    print(f"figure: last session ended after a crash to sleep given back by the guard: {took:.1f} s")


def case_guard_needs_user_manager(machine):
    """The flag set through sudo from outside any login session (no user manager running): the helper refuses,
    rather than have its guard start a manager that no logout ever stops. From a login session it works."""
    helper = machine.options.helper_path
    outside = machine.box.run(["setpriv", f"--reuid={UID}", f"--regid={UID}", "--init-groups", "--",
                               "sudo", "-n", helper, "1"], capture=True, check=False)
    check(not machine.unit_active(MANAGER), "setting the flag started the user's manager, which no logout stops")
    check(outside.returncode == 1, f"the helper ended with {outside.returncode}: {outside.stderr!r}")
    check("refusing to set the flag" in outside.stderr and MANAGER in outside.stderr,
          f"unclear message: {outside.stderr!r}")
    check(not any(state == "masked-runtime" for state in machine.masks().values()), "sleep targets were masked")
    check(not machine.exists(DROP_IN), "the logind drop-in was written")
    check(not machine.unit_active(GUARD_UNIT), "a guard was started")

    machine.log_in()
    machine.as_user("sudo", "-n", helper, "1")
    check(machine.flag_set(), "the flag was not set from a login session")
    check(MANAGER in machine.unit_property(GUARD_UNIT, "BindsTo").split(), "the guard is not bound to the manager")
    machine.root("loginctl", "terminate-user", str(UID))
    wait_for("sleep given back after the logout", lambda: not machine.flag_set())
    print(f"refused outside a login session ({outside.stderr.strip()}); set from a session and cleared at logout")


def case_idle_inhibitor(machine):
    """A session holds a real logind idle inhibitor, listed by `systemd-inhibit --list` as the user, and gives it
    back when the session stops while the application keeps running."""
    machine.log_in()
    machine.start_desktop()
    machine.start_app({"launchBehavior": "off", "preventClosedLidSleep": "false", "preventDisplay": "false",
                       "preventIdle": "true", "preventDisk": "false"})
    app_pid = str(machine.box.main_pid(APP_UNIT))

    def inhibitors():
        listing = machine.as_user("systemd-inhibit", "--list", "--no-pager", "--no-legend")
        return [line.split() for line in listing.splitlines() if app_pid in line.split()]

    wait_for("the application's instance on the user bus",
             lambda: machine.box.run_as_user(USER, [machine.app, "--start"], capture=True,
                                             check=False).returncode == 0)
    held = wait_for("the idle inhibitor", inhibitors)
    check(len(held) == 1 and "idle" in held[0] and "block" in held[0], f"inhibitors of the application: {held}")
    check(str(UID) in held[0], f"the inhibitor is not the user's: {held[0]}")

    machine.as_user(machine.app, "--stop")
    wait_for("the idle inhibitor released", lambda: not inhibitors())
    check(machine.box.main_pid(APP_UNIT) == int(app_pid), "the application ended instead of stopping the session")
    print(f"logind listed the session's idle inhibitor {' '.join(held[0])} and dropped it at the stop")


def case_zone_change(machine):
    """The system's time zone changes under the running application, through systemd-timedated as
    `timedatectl set-timezone` asks it: a daily window that starts about two minutes later in the new zone (an hour
    later in the old one) starts its session within 30 s of its start, not an hour late."""
    old, new = "Europe/Berlin", "Europe/Helsinki"
    machine.root("timedatectl", "set-timezone", old)
    machine.log_in()
    machine.start_desktop()
    # The window is chosen before the application starts (it reads its settings at launch), two to three minutes
    # ahead, less the time the application takes to come up.
    opens = (datetime.datetime.now(zoneinfo.ZoneInfo(new)) + datetime.timedelta(minutes=3)).replace(second=0,
                                                                                                    microsecond=0)
    closes = opens + datetime.timedelta(hours=1)
    machine.start_app({"launchBehavior": "off", "scheduleEnabled": "true", "scheduleStartHour": opens.hour,
                       "scheduleStartMinute": opens.minute, "scheduleEndHour": closes.hour,
                       "scheduleEndMinute": closes.minute, "preventClosedLidSleep": "false",
                       "preventDisplay": "false", "preventIdle": "true", "preventDisk": "false"}, zone=None)
    wait_for("the application's instance on the user bus",
             lambda: machine.box.run_as_user(USER, [machine.app, "--status"], capture=True,
                                             check=False).returncode == 0, timeout=60)
    check('"active":false' in machine.as_user(machine.app, "--status", "--json"),
          "a session runs before the window, in the old zone")
    # Inside, as the user: the first moment the instance says a session runs, on the wall clock.
    machine.box.start_as_user(USER, ["sh", "-c", f'until {machine.app} --status --json | grep -q \'"active":true\'; '
                                                 'do sleep 0.2; done; date +%s.%N > /tmp/session-started'],
                              unit="corvane-watch.service")

    changed = time.time()
    machine.root("timedatectl", "set-timezone", new)
    lead = opens.timestamp() - changed
    check(lead > 45, f"the application took too long to come up: the window opens only {lead:.0f} s after the change")
    check(machine.root("readlink", "/etc/localtime").strip().endswith(new), "timedatectl did not change the zone")

    started = float(wait_for("the window's session",
                             lambda: machine.root("cat", "/tmp/session-started", check=False).strip(),
                             timeout=lead + 180, interval=1.0))
    late = started - opens.timestamp()
    state = machine.as_user(machine.app, "--status", "--json")
    check('"origin":"automation"' in state.replace(" ", ""), f"not the automation's session: {state}")
    check(late >= -1, f"the session started {-late:.1f} s before the window opened")
    check(late <= 30, f"the session started {late:.1f} s after the window opened")
    in_old = opens.astimezone(zoneinfo.ZoneInfo(old))
    print(f"window opening {lead:.0f} s after the change to {new} ({opens:%H:%M} there, {in_old:%H:%M} in {old}); "
          "the automation's session began")
    print(f"figure: zone changed to window's session, measured from the window's start: {late:.1f} s")


CASES = {
    "session_then_quit": case_session_then_quit,
    "lost_display": case_lost_display,
    "kill_then_watchdog": case_kill_then_watchdog,
    "hang_then_watchdog": case_hang_then_watchdog,
    "logout_with_app": case_logout_with_app,
    "logout_after_crash": case_logout_after_crash,
    "sessions_end_after_crash": case_sessions_end_after_crash,
    "guard_needs_user_manager": case_guard_needs_user_manager,
    "idle_inhibitor": case_idle_inhibitor,
    "zone_change": case_zone_change,
}


def hidden_inside(path):
    """True where the container does not show the machine's folder: it brings its own /tmp, /run and /dev."""
    return any(path == place or path.startswith(place + "/") for place in ("/tmp", "/run", "/dev"))


def skip_reason(options):
    example = os.path.join(options.build, "sudoers", "corvane-website")
    if not os.path.isfile(example):
        return "the build has no sudoers example (its install place cannot hold the helper safely)"
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--build", required=True, help="the configured and built tree to install")
    parser.add_argument("--helper-path", required=True, help="where the install rules put the sleep-flag helper")
    parser.add_argument("--bindir", required=True, help="where the install rules put the programs")
    parser.add_argument("--docdir", required=True, help="where the install rules put the documentation")
    options = parser.parse_args()
    options.build = os.path.abspath(options.build)

    if reason := skip_reason(options):
        print(f"skipped: {reason}")
        return SKIP_STATUS
    box = Container()
    try:
        box.boot()
    except Unavailable as reason:
        print(f"skipped: no systemd container here: {reason}")
        return SKIP_STATUS
    machine = Machine(box, options)
    try:
        machine.install()
        CASES[options.case](machine)
        return 0
    except Exception:
        traceback.print_exc()
        try:
            print(machine.diagnostics())
        except Exception as error:
            print(f"no diagnostics: {error}")
        return 1
    finally:
        box.poweroff()


if __name__ == "__main__":
    # A test stopped from outside (a CTest timeout, a CI cancel) still powers its containers off on the way out.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(main())
