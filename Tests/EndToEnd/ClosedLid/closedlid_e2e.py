#!/usr/bin/python3
"""End-to-end tests of closed-lid mode: the real application, the real watchdog agent and the real sleep-flag helper.

Each case runs in a private mount namespace of its own (the script re-executes itself under "unshare -m"), so the
fixed paths of the privileged command can be replaced without touching the machine:

- a tmpfs over /run, with /run/systemd/system made in it, takes the sleep-target masks and the logind drop-in;
- /usr/bin/sudo is a stand-in that records its arguments and then runs them as root with SUDO_UID set, as sudo
  does (or fails, when told to);
- /usr/bin/systemctl is a stand-in that records its arguments, makes or removes the mask links itself and answers
  for the guard unit and the user's manager (always running);
- /usr/bin/systemd-run is a stand-in that records the guard unit it is asked to start, so that a case can stop the
  guard the way systemd would: by running its ExecStop command;
- the built helper is bind-mounted at its configured absolute path;
- empty tmpfs mounts over /sys/class/power_supply and /sys/class/thermal keep the safety rules quiet.

The application runs on Xvfb (with openbox, so that an error alert takes the focus) with its own session bus, a
python-dbusmock systemd user manager (for the watchdog's registration) and a mocked StatusNotifierWatcher, so that
the tray item, its tooltip and its menu can be read over D-Bus.
Every process started here is stopped by its process id when the case ends.

Usage: /usr/bin/python3 closedlid_e2e.py CASE --app PATH --watchdog PATH --helper PATH --helper-path PATH
Exit status 0: passed; 1: failed; 77: skipped (no private mount namespace, or a tool is missing).
"""

import argparse
import functools
import os
import re
import shlex
import shutil
import signal
import stat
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
from e2e_support import PATIENCE, PYTHON, Failure, check  # noqa: E402

SKIP = 77
NAMESPACE_MARK = "CORVANE_CLOSEDLID_E2E_ROOT"
USER_MANAGER = ("org.freedesktop.systemd1", "/org/freedesktop/systemd1", "org.freedesktop.systemd1.Manager")
UPOWER = ("org.freedesktop.UPower", "/org/freedesktop/UPower", "org.freedesktop.UPower")
UPOWER_DISPLAY_DEVICE = "/org/freedesktop/UPower/devices/DisplayDevice"
SLEEP_TARGETS = ("sleep.target", "suspend.target", "hibernate.target", "hybrid-sleep.target",
                 "suspend-then-hibernate.target")
DROP_IN = "/run/systemd/logind.conf.d/corvane-website.conf"
AGENT_SERVICE = "com.quenmoor.CorvaneWebsite.watchdog.service"
AGENT_TIMER = "com.quenmoor.CorvaneWebsite.watchdog.timer"
GUARD_UNIT = "corvane-website-sleep-guard.service"
GUARD_MARK = "/run/e2e-guard-active"
CLOSED_LID_TOOLTIP = "Keeping the computer awake, even with the lid closed"
HERE = os.path.dirname(os.path.abspath(__file__))


# Any error in a condition means "not yet" here (a bus name not there yet, a file half made).
WAITING = {"timeout": 20.0, "retry": Exception}
wait_for = functools.partial(e2e_support.wait_for, **WAITING)


def run(*arguments):
    completed = subprocess.run(list(arguments), capture_output=True, text=True)
    if completed.returncode != 0:
        raise Failure(f"{' '.join(arguments)} failed: {completed.stderr.strip()}")


def write_script(path, body):
    with open(path, "w") as file:
        file.write("#!/bin/sh\n" + body)
    os.chmod(path, 0o755)


class World(e2e_support.World):
    """The namespace's mounts, processes and files of one case."""

    waiting = WAITING

    def __init__(self, options, root):
        # The root is made and removed outside the namespace: in here it holds bind mounts of real folders, which a
        # removal would walk into.
        super().__init__(root, options.app, {name: value for name, value in os.environ.items()
                                             if name in ("PATH", "USER", "LOGNAME", "SHELL", "TERM")})
        self.options = options
        self.lease = os.path.join(self.data_home, "quenmoor", "CorvaneWebsite", "closed-lid.lease")
        self.sudo_log = os.path.join(self.root, "sudo.log")
        self.systemctl_log = os.path.join(self.root, "systemctl.log")
        self.systemd_run_log = os.path.join(self.root, "systemd-run.log")
        # No system bus: power sources come from the (emptied) sysfs, nothing else needs one here.
        self.env["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=" + os.path.join(self.root, "no-system-bus")

    # Mounts, all private to this namespace.

    def prepare_mounts(self):
        run("mount", "--make-rprivate", "/")
        run("mount", "-t", "tmpfs", "tmpfs", "/run")
        os.makedirs("/run/systemd/system")
        for directory in ("/sys/class/power_supply", "/sys/class/thermal"):
            if os.path.isdir(directory):
                run("mount", "-t", "tmpfs", "tmpfs", directory)

        bin_directory = os.path.join(self.root, "bin")
        os.makedirs(bin_directory)
        sudo = os.path.join(bin_directory, "sudo")
        write_script(sudo, f"""printf '%s\\n' "$*" >> {shlex.quote(self.sudo_log)}
if [ -e {shlex.quote(os.path.join(self.root, "sudo-fails"))} ]; then
    echo "sudo: a password is required" >&2
    exit 1
fi
[ "$1" = "-n" ] && shift
SUDO_UID=$(id -u) exec "$@"
""")
        systemctl = os.path.join(bin_directory, "systemctl")
        write_script(systemctl, f"""printf '%s\\n' "$*" >> {shlex.quote(self.systemctl_log)}
[ "$1" = "--quiet" ] && shift
[ "$1" = "--no-block" ] && shift
case "$1" in
mask) shift 2; for unit in "$@"; do ln -sfn /dev/null "/run/systemd/system/$unit"; done ;;
unmask) shift 2; for unit in "$@"; do [ -L "/run/systemd/system/$unit" ] && rm -f "/run/systemd/system/$unit"; done ;;
kill) ;;
is-active) case "$2" in
    user@*) ;;
    {GUARD_UNIT}) [ -e {GUARD_MARK} ] || exit 3 ;;
    *) exit 3 ;;
    esac ;;
stop) [ "$2" = {GUARD_UNIT} ] && rm -f {GUARD_MARK} ;;
*) echo "stand-in systemctl: unexpected $*" >&2; exit 1 ;;
esac
exit 0
""")
        systemd_run = os.path.join(bin_directory, "systemd-run")
        write_script(systemd_run, f"""printf '%s\\n' "$*" >> {shlex.quote(self.systemd_run_log)}
: > {GUARD_MARK}
exit 0
""")
        self.bind(sudo, "/usr/bin/sudo")
        self.bind(systemctl, "/usr/bin/systemctl")
        self.bind(systemd_run, "/usr/bin/systemd-run")
        self.bind(self.options.helper, self.options.helper_path)

    def bind(self, source, target):
        if not os.path.exists(target):
            self.make_mount_point(target)
        run("mount", "--bind", source, target)

    def make_mount_point(self, target):
        """Creates an empty file at `target` in this namespace only: the nearest existing folder is shadowed by a
        tmpfs that carries bind mounts of everything it held, so nothing is written to the real folder."""
        existing = os.path.dirname(target)
        while not os.path.isdir(existing):
            existing = os.path.dirname(existing)
        check(existing not in ("/", "/usr"), f"refusing to shadow {existing} for {target}")
        stash = tempfile.mkdtemp(prefix="stash-", dir=self.root)
        run("mount", "--rbind", existing, stash)
        run("mount", "-t", "tmpfs", "-o", "mode=755", "tmpfs", existing)
        for entry in os.listdir(stash):
            original = os.path.join(stash, entry)
            copy = os.path.join(existing, entry)
            if os.path.islink(original):
                os.symlink(os.readlink(original), copy)
            elif os.path.isdir(original):
                os.mkdir(copy)
                run("mount", "--rbind", original, copy)
            else:
                open(copy, "w").close()
                run("mount", "--bind", original, copy)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        open(target, "w").close()

    # The desktop: display, session bus, user manager and tray watcher.

    def start_desktop(self):
        self.start_display()
        self.session_bus = self.start_bus("session-bus", [], "DBUS_SESSION_BUS_ADDRESS")
        self.start_mock("user-manager", self.session_bus,
                        ["--session", "--template", os.path.join(HERE, "user_manager.py")], USER_MANAGER[0])
        self.start_status_notifier_watcher()

    def active_units(self):
        return [str(name) for name in self.mock(self.session_bus, USER_MANAGER).GetActiveUnits()]

    def guard_running(self):
        return os.path.exists(GUARD_MARK)

    def guard_stop_command(self):
        """The guard's ExecStop as an argument list, from what the helper asked systemd-run for."""
        lines = self.lines(self.systemd_run_log)
        check(lines, "no guard unit was started")
        match = re.search(r"--property=ExecStop=(\S+) (\S+)", lines[-1])
        check(match, f"the guard has no ExecStop: {lines[-1]}")
        return [match.group(1), match.group(2)]

    def unit_file_states(self):
        return {str(name): str(state)
                for name, state in self.mock(self.session_bus, USER_MANAGER).GetUnitFileStates().items()}

    def tooltip(self):
        """The tray item's tooltip title."""
        item = self.tray_item()
        if item is None:
            return None
        return self.tray_tooltip(item)[0]

    def disabled_menu_lines(self):
        """The labels of the disabled top-level lines of the tray item's exported menu."""
        _, entries = self.tray_menu(self.tray_item())
        return [label for _, label, enabled, _, _ in entries if not enabled]

    # The application and its files.

    def lines(self, path):
        try:
            with open(path) as file:
                return file.read().splitlines()
        except FileNotFoundError:
            return []

    def command(self, argument):
        return f"-n {self.options.helper_path} {argument}"

    def flag_set(self):
        masked = [os.path.islink(f"/run/systemd/system/{unit}") and os.readlink(f"/run/systemd/system/{unit}") ==
                  "/dev/null" for unit in SLEEP_TARGETS]
        check(all(masked) or not any(masked), f"only some sleep targets are masked: {masked}")
        return all(masked) and os.path.isfile(DROP_IN)

    def leave_young_lease(self):
        """What an earlier run that died 10 s ago leaves: the flag set through sudo and a lease dated 10 s back."""
        completed = subprocess.run(["/usr/bin/sudo", "-n", self.options.helper_path, "1"], capture_output=True)
        check(completed.returncode == 0, f"setting the flag for the earlier run failed: {completed.stderr!r}")
        os.makedirs(os.path.dirname(self.lease), exist_ok=True)
        with open(self.lease, "w") as file:
            file.write("pid=1\nstarted=1.0\n")
        os.chmod(self.lease, 0o600)
        self.age_lease(10)

    def age_lease(self, seconds):
        moment = time.time() - seconds
        os.utime(self.lease, (moment, moment))

    def agent_unit(self):
        """ExecStart (as argument list) and Environment (as a dictionary) of the written agent unit."""
        path = os.path.join(self.config_home, "systemd", "user", AGENT_SERVICE)
        check(os.path.isfile(path), f"no agent unit at {path}")
        exec_start, environment = None, {}
        with open(path) as file:
            for line in file:
                key, _, value = line.strip().partition("=")
                if key == "ExecStart":
                    exec_start = shlex.split(value)
                elif key == "Environment":
                    for assignment in shlex.split(value):
                        name, _, setting = assignment.partition("=")
                        environment[name] = setting
        check(exec_start, f"the agent unit has no ExecStart: {open(path).read()}")
        return exec_start, environment


# The cases.


def case_crash_then_agent(world):
    """Closed-lid on with "alwaysOn": the flag is set, the lease written and the look shown; after SIGKILL and 90 s
    without a refresh the registered agent's own command gives sleep back."""
    world.start_desktop()
    world.write_settings({"launchBehavior": "alwaysOn", "preventClosedLidSleep": "true", "preventDisplay": "false",
                          "preventIdle": "false", "preventDisk": "true"})
    app = world.start_app()

    wait_for("the lease", lambda: os.path.isfile(world.lease))
    wait_for("the set command", lambda: world.command("1") in world.lines(world.sudo_log))
    wait_for("the sleep targets masked and the logind drop-in written", world.flag_set)
    with open(DROP_IN) as file:
        check("HandleLidSwitch=ignore" in file.read().splitlines(), "the drop-in does not ignore the lid")
    mode = stat.S_IMODE(os.stat(world.lease).st_mode)
    check(mode == 0o600, f"the lease has mode {mode:o}")
    with open(world.lease) as file:
        text = file.read()
    check(re.fullmatch(rf"pid={app.pid}\nstarted=\d+\.\d+\n", text), f"unexpected lease text {text!r}")
    wait_for("the closed-lid look in the tray tooltip", lambda: world.tooltip() == CLOSED_LID_TOOLTIP)
    states = world.unit_file_states()
    check("enabled" in states.values(), f"the agent was not registered with the user manager: {states}")

    exec_start, environment = world.agent_unit()
    check(os.path.samefile(exec_start[0], world.options.watchdog), f"the agent unit runs {exec_start[0]}")
    check(environment.get("CORVANE_WEBSITE_LEASE_PATH") == world.lease,
          f"the agent unit names the lease as {environment.get('CORVANE_WEBSITE_LEASE_PATH')!r}")

    os.kill(app.pid, signal.SIGKILL)
    app.wait()
    check(world.flag_set(), "the flag did not outlive the killed application")
    world.age_lease(30)
    agent_env = {"PATH": "/usr/bin:/bin", "HOME": world.home}
    agent_env.update(environment)
    fresh = subprocess.run(exec_start, env=agent_env, capture_output=True, timeout=60 * PATIENCE)
    check(fresh.returncode == 0 and not fresh.stdout and not fresh.stderr, f"the agent on a fresh lease: {fresh}")
    check(os.path.isfile(world.lease) and world.command("0") not in world.lines(world.sudo_log),
          "the agent acted on a lease only 30 s old")

    world.age_lease(100)
    stale = subprocess.run(exec_start, env=agent_env, capture_output=True, timeout=60 * PATIENCE)
    check(stale.returncode == 0, f"the agent ended with {stale.returncode}: {stale.stderr!r}")
    check(not stale.stdout and not stale.stderr, f"the agent wrote {stale.stdout!r} / {stale.stderr!r}")
    check(world.lines(world.sudo_log)[-1] == world.command("0"), f"last command: {world.lines(world.sudo_log)}")
    check(not os.path.exists(world.lease), "the agent left the stale lease behind")
    check(not any(os.path.lexists(f"/run/systemd/system/{unit}") for unit in SLEEP_TARGETS),
          "the sleep targets are still masked")
    check(not os.path.exists(DROP_IN), "the logind drop-in is still there")
    print("flag set and lease written under alwaysOn; after SIGKILL the agent's command gave sleep back")


def case_restart_keeps_young_lease(world):
    """A lease 10 s old from an earlier run is kept at launch and refreshed by the next safety tick; quitting
    gives the flag back."""
    world.start_desktop()
    world.leave_young_lease()
    before = os.stat(world.lease).st_mtime
    commands_before = len(world.lines(world.sudo_log))
    world.write_settings({"launchBehavior": "off", "preventClosedLidSleep": "true", "preventDisplay": "false",
                          "preventIdle": "false", "preventDisk": "true"})
    app = world.start_app()

    wait_for("the closed-lid look in the tray tooltip", lambda: world.tooltip() == CLOSED_LID_TOOLTIP)
    refreshed = wait_for("the lease to be refreshed", lambda: os.stat(world.lease).st_mtime > before + 5, timeout=30)
    check(refreshed and world.flag_set(), "the flag was given back although the lease was young")
    check(len(world.lines(world.sudo_log)) == commands_before,
          f"commands ran at launch: {world.lines(world.sudo_log)[commands_before:]}")
    check("enabled" in world.unit_file_states().values(), "the agent is not registered while the lease exists")

    os.kill(app.pid, signal.SIGTERM)
    status = app.wait(timeout=30 * PATIENCE)
    check(status == 0, f"the application ended with {status} after SIGTERM")
    check(world.lines(world.sudo_log)[-1] == world.command("0"), "quitting did not clear the flag")
    check(not os.path.exists(world.lease), "quitting left the lease behind")
    check(not world.flag_set(), "the flag is still set after quitting")
    check(not world.guard_running(), "quitting did not stop the guard unit")
    print("a young lease survived the launch, was refreshed by the tick, and quitting gave the flag back")


def case_set_refused(world):
    """sudo refuses the set command and the rollback's clear command: the session runs without closed-lid mode, and
    since the flag cannot be known to be clear, the lease and the agent stay so that the clear is tried again."""
    world.start_desktop()
    open(os.path.join(world.root, "sudo-fails"), "w").close()
    world.write_settings({"launchBehavior": "alwaysOn", "preventClosedLidSleep": "true", "preventDisplay": "false",
                          "preventIdle": "false", "preventDisk": "true"})
    app = world.start_app()

    # Nobody watches the launch behaviour's start: no dialog opens; without a notification service the menu's
    # notice line alone says it.
    wait_for("the ordinary awake look in the tray tooltip", lambda: world.tooltip() == "Keeping the computer awake")
    notice = wait_for("the closed-lid notice in the menu", lambda: [line for line in world.disabled_menu_lines()
                                                                   if "sudo: a password is required" in line])
    windows = world.x("xdotool", "search", "--onlyvisible", "--pid", str(app.pid)).stdout.split()
    check(not windows, f"a window opened for a start nobody asked for: {windows}")
    commands = world.lines(world.sudo_log)
    check(commands[:2] == [world.command("1"), world.command("0")], f"expected set, then rollback: {commands}")
    check(os.path.isfile(world.lease), "the lease was removed although the rollback could not clear the flag")
    check(not world.lines(world.systemctl_log), "the helper ran although sudo refused")
    check(not world.flag_set(), "the flag is set although sudo refused")
    states = world.unit_file_states()
    check("enabled" in states.values(), f"the agent was unregistered while its lease remains: {states}")
    print(f"a refused set and rollback kept the lease and the agent for a later clear, and the notice {notice[0]!r}")


def closed_lid_session(world):
    """Starts the application with closed-lid mode on under "alwaysOn" and waits until the flag is set."""
    world.write_settings({"launchBehavior": "alwaysOn", "preventClosedLidSleep": "true", "preventDisplay": "false",
                          "preventIdle": "false", "preventDisk": "true"})
    app = world.start_app()
    wait_for("the lease", lambda: os.path.isfile(world.lease))
    wait_for("the sleep targets masked and the logind drop-in written", world.flag_set)
    wait_for("the closed-lid look in the tray tooltip", lambda: world.tooltip() == CLOSED_LID_TOOLTIP)
    return app


def case_lost_display(world):
    """The X server dies under a closed-lid session (as at logout): the application gives the flag back on its way
    out, although the toolkit ends the process without returning from its event loop."""
    world.start_desktop()
    app = closed_lid_session(world)
    xvfb = next(process for name, process in world.processes if name == "xvfb")
    os.kill(xvfb.pid, signal.SIGKILL)
    xvfb.wait()
    status = app.wait(timeout=60 * PATIENCE)
    check(world.lines(world.sudo_log)[-1] == world.command("0"),
          f"the clear command did not run last: {world.lines(world.sudo_log)}")
    check(not os.path.exists(world.lease), "the lease outlived the application")
    check(not world.flag_set(), "the flag is still set after the display went away")
    check(not world.guard_running(), "the guard unit was not stopped with the flag")
    print(f"the display went away, the application ended with {status} and gave the flag back")


def case_guard_stop_clears(world):
    """Setting the flag starts a system unit bound to the user's manager; when that manager stops (logout), the
    unit's stop gives sleep back even though the application and its user timer are gone."""
    world.start_desktop()
    app = closed_lid_session(world)
    check(world.guard_running(), "no guard unit was started with the flag")
    started = world.lines(world.systemd_run_log)[-1]
    uid = os.getuid()
    for part in (f"--unit={GUARD_UNIT}", f"--property=BindsTo=user@{uid}.service",
                 f"--property=After=user@{uid}.service"):
        check(part in started.split(" "), f"the guard lacks {part}: {started}")

    os.kill(app.pid, signal.SIGKILL)
    app.wait()
    check(world.flag_set(), "the flag did not outlive the killed application")
    # What systemd does when user@UID.service stops: the bound guard stops and runs its ExecStop as root, with
    # a clean environment and no sudo.
    stop = subprocess.run(world.guard_stop_command(), env={"PATH": "/usr/bin:/bin"}, capture_output=True,
                          timeout=60 * PATIENCE)
    check(stop.returncode == 0, f"the guard's stop command failed: {stop.stderr!r}")
    check(not world.flag_set(), "the guard's stop did not give sleep back")
    check(not os.path.exists(DROP_IN), "the logind drop-in is still there")
    check(not world.guard_running(), "clearing the flag did not stop the guard")
    print("the guard bound to the user's manager gave sleep back when it stopped")


def case_stopped_timer_restarted(world):
    """A young lease from an earlier run while the agent's timer is enabled but stopped (an earlier failed start, a
    manual stop): the launch takes the lease over and starts the timer again, so that "registered" means that the
    agent will run."""
    world.start_desktop()
    import dbus
    manager = dbus.Interface(world.session_bus.get_object(USER_MANAGER[0], USER_MANAGER[1]), USER_MANAGER[2])
    manager.EnableUnitFiles([AGENT_TIMER], False, True)
    check(world.unit_file_states().get(AGENT_TIMER) == "enabled", "the timer could not be enabled beforehand")
    world.leave_young_lease()
    world.write_settings({"launchBehavior": "off", "preventClosedLidSleep": "true"})
    world.start_app()

    wait_for("the closed-lid look in the tray tooltip", lambda: world.tooltip() == CLOSED_LID_TOOLTIP)
    wait_for("the agent's timer running", lambda: AGENT_TIMER in world.active_units(), timeout=10)
    check(world.flag_set() and os.path.isfile(world.lease), "the young lease was not kept")
    print("an enabled but stopped timer was started again for a lease taken over at launch")


def case_low_battery_announced(world):
    """With UPower on a system bus, the battery follows its display device's announcements: closed-lid mode ends
    when UPower says the battery fell below the threshold, and the application never polls UPower for it."""
    world.start_desktop()
    import dbus
    system_bus = world.start_bus("system-bus", [], "DBUS_SYSTEM_BUS_ADDRESS")
    world.start_mock("upower", system_bus, ["--system", "--template", "upower"], UPOWER[0])
    upower = world.mock(system_bus, UPOWER)
    # A battery discharging at 50 %, then at 5 %; the rule's threshold is 20 %.
    upower.SetupDisplayDevice(dbus.UInt32(2), dbus.UInt32(2), 50.0, 40.0, 80.0, 10.0, dbus.Int64(3600),
                              dbus.Int64(0), True, "", dbus.UInt32(1))
    closed_lid_session(world)
    upower.SetDeviceProperties(dbus.ObjectPath(UPOWER_DISPLAY_DEVICE), {"Percentage": dbus.Double(5.0)})
    wait_for("closed-lid mode to end", lambda: not world.flag_set() and not os.path.exists(world.lease))
    notice = wait_for("the low-battery notice in the menu",
                      lambda: [line for line in world.disabled_menu_lines() if "battery is low" in line])
    calls = upower.GetMethodCalls("GetDisplayDevice")
    check(not calls, f"the application asked UPower for its display device instead of following it: {calls}")
    print(f"the announced low battery ended closed-lid mode with the notice {notice[0]!r}, and UPower was not polled")


CASES = {
    "low_battery_announced": case_low_battery_announced,
    "lost_display": case_lost_display,
    "guard_stop_clears": case_guard_stop_clears,
    "stopped_timer_restarted": case_stopped_timer_restarted,
    "crash_then_agent": case_crash_then_agent,
    "set_refused": case_set_refused,
    "restart_keeps_young_lease": case_restart_keeps_young_lease,
}


def missing_tools():
    missing = [tool for tool in ("unshare", "mount", "Xvfb", "openbox", "xdotool", "dbus-daemon")
               if shutil.which(tool) is None]
    probe = subprocess.run([PYTHON, "-c", "import dbus, dbusmock"], capture_output=True)
    if probe.returncode != 0:
        missing.append("python3-dbusmock for " + PYTHON)
    return missing


def in_private_namespace(mark, script, arguments):
    """Runs `script` with `arguments` again in a private mount namespace, the environment variable `mark` naming a
    fresh root folder for it; returns its exit status. The folder is made and removed out here: in there it holds
    bind mounts of real folders, which a removal would walk into. The namespace and its mounts go with the child."""
    root = tempfile.mkdtemp(prefix="corvane-closedlid-")
    os.chmod(root, 0o755)
    child = subprocess.Popen(["unshare", "-m", "--propagation", "private", PYTHON, os.path.abspath(script)] +
                             arguments, env=dict(os.environ, **{mark: root}))
    try:
        return child.wait()
    except KeyboardInterrupt:
        os.kill(child.pid, signal.SIGTERM)
        return child.wait()
    finally:
        shutil.rmtree(root, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--app", required=True)
    parser.add_argument("--watchdog", required=True)
    parser.add_argument("--helper", required=True, help="the built sleep-flag helper")
    parser.add_argument("--helper-path", required=True, help="where the application and agent expect the helper")
    options = parser.parse_args()

    root = os.environ.get(NAMESPACE_MARK)
    if not root:
        if missing := missing_tools():
            print("skipped: missing " + ", ".join(missing))
            return SKIP
        probe = subprocess.run(["unshare", "-m", "--propagation", "private", "true"], capture_output=True, text=True)
        if probe.returncode != 0:
            print("skipped: no private mount namespace here (needs root): " + probe.stderr.strip())
            return SKIP
        return in_private_namespace(NAMESPACE_MARK, __file__, sys.argv[1:])

    world = World(options, root)
    try:
        world.prepare_mounts()
        CASES[options.case](world)
        return 0
    except Exception:
        traceback.print_exc()
        for name, _ in world.processes:
            if name in ("app", "user-manager") and world.log(name):
                print(f"--- {name} log ---\n{world.log(name)}")
        for path in (world.sudo_log, world.systemctl_log, world.systemd_run_log):
            print(f"--- {os.path.basename(path)} ---\n" + "\n".join(world.lines(path)))
        return 1
    finally:
        world.close()


if __name__ == "__main__":
    sys.exit(main())
