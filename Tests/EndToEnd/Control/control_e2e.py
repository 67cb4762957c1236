#!/usr/bin/python3
"""End-to-end tests of the running instance's outside interfaces: one instance per session bus, the command line
and the D-Bus control interface, sessions bound to a process, and catching up after the machine woke.

Each case runs the real CorvaneWebsite in a world of the desktop suite (a private system bus with python-dbusmock's
logind, a mocked screensaver, Xvfb with openbox, a temporary home) on the session bus of the dbus-run-session this
script runs under, and drives it as a terminal or a script would: by running the same executable with a command,
or with gdbus. Every process started here is stopped by its process id when the case ends.

Usage: dbus-run-session -- /usr/bin/python3 control_e2e.py CASE --app PATH --output DIR
"""

import glob
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
# The machinery the end-to-end suites share lives one folder up, wherever CTest runs this from; no compiled copy of
# it is left in the source tree.
sys.path.insert(0, os.path.dirname(HERE))
sys.dont_write_bytecode = True
import desktop_support  # noqa: E402
from desktop_support import (INTERFACE, LOGIND, PATH, SERVICE, app_inhibitors, gdbus,  # noqa: E402
                             settings_for, truthy, wait_for)
from e2e_support import PATIENCE, Failure, check  # noqa: E402

import dbus  # noqa: E402

SETTINGS_TITLE = "Settings — Corvane Website"


def command(world, *arguments, timeout=30):
    """Runs the executable with `arguments` as a terminal would; returns (status, stdout, stderr)."""
    done = subprocess.run([world.app] + list(arguments), env=world.env, capture_output=True, text=True,
                          timeout=timeout * PATIENCE)
    return done.returncode, done.stdout, done.stderr


# What only the tray needs: the module with its code, Qt's graphical libraries and the X client library.
GRAPHICAL_LIBRARIES = ("corvane-website-tray", "libQt6Gui", "libQt6Widgets", "libQt6Svg", "libxcb")


def loaded_libraries(world, *arguments):
    """The shared objects the dynamic loader mapped for one run of the executable with `arguments`."""
    trace = os.path.join(tempfile.mkdtemp(prefix="loader-", dir=world.root), "trace")
    env = dict(world.env, LD_DEBUG="files", LD_DEBUG_OUTPUT=trace)
    done = subprocess.run([world.app] + list(arguments), env=env, capture_output=True, text=True,
                          timeout=30 * PATIENCE)
    check(done.returncode == 0, f"{arguments} with the loader's trace ended with {done.returncode}: {done.stderr!r}")
    names = []
    for path in glob.glob(trace + ".*"):
        with open(path) as output:
            names += [line.split("file=", 1)[1].split()[0] for line in output if "generating link map" in line]
    return names


def control_property(world, name):
    proxy = world.session_bus.get_object(SERVICE, PATH)
    return proxy.Get(INTERFACE, name, dbus_interface=dbus.PROPERTIES_IFACE)


def start_instance(world, settings=None, watcher=False):
    """The doubles, a display, and the first instance, once it owns its name on the session bus."""
    world.start_doubles(watcher=watcher)
    world.start_display(tray=not watcher)
    world.write_settings(settings or settings_for("off"))
    world.start_app()
    world.wait_for_name(world.session_bus, SERVICE, "the instance's name on the session bus")


def one_line(text):
    lines = text.splitlines()
    return lines[0] if len(lines) == 1 else None


# The cases.


def case_second_launch(world):
    """A second launch hands over to the first instance and exits 0; the first opens its settings window."""
    start_instance(world)
    first = world.app_process
    for arguments in ([], ["--show-settings"]):
        status, out, err = command(world, *arguments)
        check(status == 0, f"a second launch {arguments} ended with status {status}: {err!r}")
        check(first.poll() is None, "the first instance ended after a second launch")
    owner = world.session_bus.get_name_owner(SERVICE)
    check(owner, "nobody owns the name after the second launches")
    print("second launches exited 0; the first instance still owns the name")
    # Neither the hand-over nor a command loads the tray: no toolkit beyond Qt Core and D-Bus, no display.
    for arguments in ([], ["--status"]):
        loaded = loaded_libraries(world, *arguments)
        tray = [name for name in loaded if any(part in name for part in GRAPHICAL_LIBRARIES)]
        check(loaded and not tray, f"{arguments or 'a second launch'} loaded {tray or 'nothing it reported'}")
    print("the hand-over and --status loaded no graphical library")
    window = wait_for(f"a window named {SETTINGS_TITLE!r}",
                      lambda: world.x("xdotool", "search", "--onlyvisible", "--name", SETTINGS_TITLE).stdout.split(),
                      timeout=10)
    print(f"the first instance shows its settings window {window}")


def case_no_bus(world):
    """Without a session bus the lock file keeps a second instance out, with one line."""
    world.start_display(tray=True)
    world.write_settings(settings_for("off"))
    world.env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + os.path.join(world.root, "no-bus-here")
    first = world.start_app()
    lock = os.path.join(world.runtime, SERVICE + ".lock")
    wait_for("the lock file", lambda: os.path.exists(lock), timeout=10)
    status, out, err = command(world)
    check(status == 1 and one_line(err) and "already running" in err, f"second launch: status {status}, {err!r}")
    check(first.poll() is None, "the first instance ended")
    status, out, err = command(world, "--status")
    check(status == 1 and one_line(err) and "no session bus" in err, f"--status without a bus: {status}, {err!r}")
    print(f"the lock file {lock} kept a second instance out: {err.strip()!r}")


def case_start_status(world):
    """--start 30 holds the inhibitors, --status tells the time left, --extend adds 30 minutes."""
    status, out, err = command(world, "--start", "30")
    check(status == 1 and one_line(err) and "--start" not in err and "CorvaneWebsite &" in err,
          f"--start without an instance: status {status}, said {err!r}")

    start_instance(world)
    status, out, err = command(world, "--start", "30")
    check(status == 0, f"--start 30 ended with status {status}: {err!r}")
    held = wait_for("a logind inhibitor held by the application", lambda: app_inhibitors(world), timeout=10)
    check(any("idle" in entry[0].split(":") for entry in held), f"no idle inhibitor among {held}")

    status, out, err = command(world, "--status")
    check(status == 0, f"--status ended with status {status}: {err!r}")
    line = one_line(out)
    check(line and re.fullmatch(r"On, (30:00|29:[0-5]\d) left, started by hand, closed-lid mode off, "
                                    r"holding display, idle sleep", line),
          f"--status printed {out!r}")
    status, out, err = command(world, "--status", "--json")
    state = json.loads(out)
    check(state["active"] is True and state["origin"] == "manual" and state["closedLid"] is False
          and state["held"] == ["display", "system"] and state["missing"] == {}, f"--status --json printed {state}")
    check(1700 < state["remainingSeconds"] <= 1800, f"--status --json: {state['remainingSeconds']} s left")
    check(abs(state["endTime"] - (time.time() + state["remainingSeconds"])) < 5, f"end time {state['endTime']}")
    print(f"--start 30 holds {len(held)} inhibitor(s); --status: {line!r}")

    status, out, err = command(world, "--extend")
    check(status == 0, f"--extend ended with status {status}: {err!r}")
    line = one_line(command(world, "--status")[1])
    check(line and re.match(r"On, (60:00|59:[0-5]\d) left", line), f"after --extend --status printed {line!r}")

    # The same rules as the custom-duration dialog: a bad number of minutes changes nothing.
    for minutes in ("0", "-5", "1.5", "abc"):
        status, out, err = command(world, "--start", minutes)
        check(status == 2 and one_line(err), f"--start {minutes}: status {status}, said {err!r}")
    check(re.match(r"On, (60:00|59:[0-5]\d) left", one_line(command(world, "--status")[1]) or ""),
          "a rejected --start changed the session")

    status, out, err = command(world, "--stop")
    check(status == 0, f"--stop ended with status {status}: {err!r}")
    wait_for("the inhibitor to go after --stop", lambda: not app_inhibitors(world), timeout=5)
    status, out, err = command(world, "--extend")
    check(status == 1 and one_line(err), f"--extend without a session: status {status}, said {err!r}")
    print(f"--extend moved the end; rejected minutes and an extension without a session: {err.strip()!r}")


def case_stop_signal(world):
    """Stop over D-Bus releases the inhibitors and PropertiesChanged reports Active false."""
    start_instance(world)
    monitor = world.start("monitor", ["gdbus", "monitor", "--session", "--dest", SERVICE, "--object-path", PATH])
    done = gdbus(world, "Start", "0")
    check(done.returncode == 0, f"Start(0) failed: {done.stderr}")
    wait_for("a logind inhibitor held by the application", lambda: app_inhibitors(world), timeout=10)
    check(bool(control_property(world, "Active")) and int(control_property(world, "EndTime")) == 0
          and str(control_property(world, "Origin")) == "manual", "the properties do not show an open-ended session")

    done = gdbus(world, "Extend")
    check(done.returncode != 0 and f"{INTERFACE}.Error.NotTimed" in done.stderr,
          f"Extend of an open-ended session: {done.returncode} {done.stderr!r}")

    wait_for("the monitor to see the start", lambda: "'Active': <true>" in world.log("monitor"), timeout=10)
    done = gdbus(world, "Stop")
    check(done.returncode == 0, f"Stop failed: {done.stderr}")
    wait_for("the inhibitor to go after Stop", lambda: not app_inhibitors(world), timeout=5)
    wait_for("PropertiesChanged with Active false", lambda: "'Active': <false>" in world.log("monitor"), timeout=5)
    world.stop(monitor)
    changes = [line for line in world.log("monitor").splitlines() if "PropertiesChanged" in line]
    print(f"Stop released the inhibitors; {len(changes)} PropertiesChanged signals: {changes[-1].strip()}")
    # The countdown does not signal once a second.
    check(len(changes) <= 4, f"too many PropertiesChanged signals: {changes}")


def case_while_command(world):
    """--while -- sleep 3 holds the inhibitors while sleep runs and exits 0; --while -- false exits 1."""
    start_instance(world, watcher=True)
    item = wait_for("the tray icon to register as a StatusNotifierItem", world.tray_item, timeout=10)

    def state_line():
        _, entries = world.tray_menu(item)
        return entries[0][1] if entries else ""

    began = time.monotonic()
    runner = world.start("while-sleep", [world.app, "--while", "--", "sleep", "3"])
    wait_for("a logind inhibitor held while sleep runs", lambda: app_inhibitors(world), timeout=10)
    seen = set()

    def names_the_process():
        text = state_line()
        seen.add(text)
        return text if text == "Keeping awake while sleep runs" else None

    try:
        line = wait_for("the state line naming the process", names_the_process, timeout=5)
    except Failure as failure:
        raise Failure(f"{failure}; state lines seen: {sorted(seen)}")
    # --status names the process and its id, as the JSON does.
    status, out, err = command(world, "--status", "--json")
    state = json.loads(out)
    check(state["process"] == "sleep" and state["pid"] > 0, f"--status --json during --while printed {state}")
    status, out, err = command(world, "--status")
    check(one_line(out) ==
          f"On while sleep runs (PID {state['pid']}), closed-lid mode off, holding display, idle sleep",
          f"--status during --while printed {out!r}")
    try:
        status = runner.wait(timeout=30 * PATIENCE)
    except subprocess.TimeoutExpired:
        raise Failure("--while -- sleep 3 did not end")
    lasted = time.monotonic() - began
    check(status == 0, f"--while -- sleep 3 ended with status {status}: {world.log('while-sleep')!r}")
    check(lasted >= 3, f"--while -- sleep 3 ended after {lasted:.1f} s")
    wait_for("the inhibitor to go after the command ended", lambda: not app_inhibitors(world), timeout=5)
    check(not truthy(world.read_settings().get("savedSessionActive")),
          "a session bound to a process was saved for the next launch")
    print(f"--while -- sleep 3: state line {line!r}, exit 0 after {lasted:.1f} s, inhibitors released")

    status, out, err = command(world, "--while", "--", "false")
    check(status == 1, f"--while -- false ended with status {status}: {err!r}")
    wait_for("no inhibitor after false", lambda: not app_inhibitors(world), timeout=5)

    # An existing process: the call returns at once, the session ends with the process; stopping the session from
    # the menu leaves a watched process running.
    sleeper = world.start("sleeper", ["sleep", "2"])
    status, out, err = command(world, "--while", str(sleeper.pid))
    check(status == 0, f"--while PID ended with status {status}: {err!r}")
    wait_for("a logind inhibitor while the process runs", lambda: app_inhibitors(world), timeout=5)
    sleeper.wait(timeout=30 * PATIENCE)
    wait_for("the inhibitor to go after the process ended", lambda: not app_inhibitors(world), timeout=5)

    survivor = world.start("survivor", ["sleep", "60"])
    check(command(world, "--while", str(survivor.pid))[0] == 0, "--while PID failed")
    wait_for("a logind inhibitor while the survivor runs", lambda: app_inhibitors(world), timeout=5)
    check(command(world, "--stop")[0] == 0, "--stop failed")
    wait_for("the inhibitor to go after --stop", lambda: not app_inhibitors(world), timeout=5)
    check(survivor.poll() is None, "stopping the session ended the watched process")

    status, out, err = command(world, "--while", "999999999")
    check(status != 0 and one_line(err), f"--while with no such process: status {status}, said {err!r}")
    # Why a command cannot run, with the statuses env and systemd-run give.
    for arguments, expected, reason in ((["no-such-program-anywhere"], 127, "no such program"),
                                        (["/etc/passwd"], 126, "permission denied"),
                                        ([world.root], 126, "it is a folder")):
        status, out, err = command(world, "--while", "--", *arguments)
        check(status == expected and one_line(err) and reason in err,
              f"--while -- {arguments[0]}: status {status}, said {err!r}")
    # A process that has ended but is not collected yet (a zombie) is no process to keep awake for.
    zombie = subprocess.Popen(["true"])
    wait_for("true to end", lambda: open(f"/proc/{zombie.pid}/stat").read().split(")")[1].split()[0] == "Z",
             timeout=5)
    status, out, err = command(world, "--while", str(zombie.pid))
    zombie.wait()
    check(status == 1 and one_line(err) and str(zombie.pid) in err, f"--while a zombie: status {status}, said {err!r}")
    check(not app_inhibitors(world), "a session started for a zombie")
    print("--while -- false exits 1; --while PID follows the process; Stop leaves the process running")


def case_resume(world):
    """A PrepareForSleep(false) after the end time has passed ends the session at once."""
    start_instance(world)
    done = gdbus(world, "Start", "3")
    check(done.returncode == 0, f"Start(3) failed: {done.stderr}")
    wait_for("a logind inhibitor held by the application", lambda: app_inhibitors(world), timeout=10)
    end = int(control_property(world, "EndTime"))

    # As in a suspend, the instance runs nothing while the end passes.
    os.kill(world.app_process.pid, signal.SIGSTOP)
    try:
        logind = world.mock(world.system_bus, LOGIND)
        logind.EmitSignal(LOGIND[2], "PrepareForSleep", "b", [dbus.Boolean(True)])
        while time.time() < end + 1:
            time.sleep(0.2)
        logind.EmitSignal(LOGIND[2], "PrepareForSleep", "b", [dbus.Boolean(False)])
    finally:
        os.kill(world.app_process.pid, signal.SIGCONT)
    wait_for("the inhibitor to go after the wake", lambda: not app_inhibitors(world), timeout=5)
    check(not bool(control_property(world, "Active")), "the session still runs after the wake")
    print("a session whose end passed while suspended ended on PrepareForSleep(false)")


# What the bus gives a program it starts: the world's home, display and buses, not the test machine's.
ACTIVATION_ENVIRONMENT = ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "LANG", "TZ", "DISPLAY",
                          "DBUS_SYSTEM_BUS_ADDRESS", "LSAN_OPTIONS", "ASAN_OPTIONS")


def activated_instance(world):
    """The process that owns the name, once the bus has started it; kept to be stopped when the case ends."""
    world.wait_for_name(world.session_bus, SERVICE, "the activated instance's name", timeout=20)
    bus = dbus.Interface(world.session_bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus"),
                         "org.freedesktop.DBus")
    pid = int(bus.GetConnectionUnixProcessID(SERVICE))
    world.started_by_bus.append(pid)
    return pid


def stop_activated(world, pid):
    os.kill(pid, signal.SIGTERM)
    wait_for("the activated instance to give up its name", lambda: not world.session_bus.name_has_owner(SERVICE),
             timeout=15)


def end_started_by_bus(world):
    """Ends, by process id, every instance the bus started during the case."""
    for pid in world.started_by_bus:
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass


def case_activation(world):
    """With no instance running, --start 30, gdbus and busctl calls have the bus start the tray application, which
    then serves them; the bus runs under a configuration whose services folder is the build tree's."""
    world.start_doubles()
    world.start_display(tray=True)
    world.write_settings(settings_for("off"))
    bus = dbus.Interface(world.session_bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus"),
                         "org.freedesktop.DBus")
    check(SERVICE in bus.ListActivatableNames(), f"{SERVICE} is not activatable on this bus")
    bus.UpdateActivationEnvironment({name: world.env[name] for name in ACTIVATION_ENVIRONMENT if name in world.env})
    world.started_by_bus = []
    try:
        status, out, err = command(world, "--start", "30")
        check(status == 0, f"--start 30 with no instance: status {status}, said {err!r}")
        pid = activated_instance(world)
        held = wait_for("a logind inhibitor held by the started instance", lambda: app_inhibitors(world), timeout=10)
        line = one_line(command(world, "--status")[1])
        check(line and line.startswith("On, "), f"--status after activation printed {line!r}")
        print(f"--start 30 started instance {pid}, which holds {len(held)} inhibitor(s): {line!r}")
        stop_activated(world, pid)

        done = gdbus(world, "Start", "60")
        check(done.returncode == 0, f"gdbus Start with no instance failed: {done.stderr!r}")
        pid = activated_instance(world)
        check(int(control_property(world, "EndTime")) > time.time() + 50, "the gdbus start is not served")
        stop_activated(world, pid)

        done = subprocess.run(["busctl", "--user", "call", SERVICE, PATH, INTERFACE, "Start", "x", "120"],
                              env=world.env, capture_output=True, text=True, timeout=30 * PATIENCE)
        check(done.returncode == 0, f"busctl Start with no instance failed: {done.stderr!r}")
        pid = activated_instance(world)
        check(bool(control_property(world, "Active")), "the busctl start is not served")
        print(f"gdbus and busctl each started an instance that served the call; the last is {pid}")
    finally:
        end_started_by_bus(world)


def case_oversized_settings(world):
    """A settings file of 100 MB is not read: the instance runs with the defaults, its menu names the file, it
    answers every command, and the file stays exactly as it was."""
    world.start_doubles(watcher=True)
    world.start_display(tray=False)
    world.write_settings(settings_for("alwaysOn"))
    os.truncate(world.settings_path, 100 * 1024 * 1024)
    before = os.stat(world.settings_path)
    world.start_app()
    wait_for("the instance's name on the session bus", lambda: world.session_bus.name_has_owner(SERVICE))
    item = wait_for("the tray icon to register as a StatusNotifierItem", world.tray_item, timeout=10)
    # As the menu exports it: an underscore, which would mark a mnemonic, is doubled.
    line = f"Settings file over 1 MiB, not read (defaults apply, nothing is saved): {world.settings_path}".replace(
        "_", "__")
    seen = []

    def named():
        seen[:] = [entry[1] for entry in world.tray_menu(item)[1]]
        return line in seen

    try:
        wait_for("the menu's line naming the file", named, timeout=20)
    except Failure as failure:
        raise Failure(f"{failure}; the menu shows {seen}")
    # Read, "alwaysOn" would have started a session at launch; the default, "restore", has nothing to resume.
    status, out, err = command(world, "--status")
    check(status == 0 and out.startswith("Off"), f"--status: {status} {out!r} {err!r}")
    for arguments in (["--start", "30"], ["--extend"], ["--stop"]):
        status, out, err = command(world, *arguments)
        check(status == 0, f"{arguments}: status {status}, said {err!r}")
    after = os.stat(world.settings_path)
    check((after.st_ino, after.st_size, after.st_mtime_ns) == (before.st_ino, before.st_size, before.st_mtime_ns),
          "the settings file was touched")
    print(f"a 100 MB settings file was left alone; the menu says {line!r}")


# A session bus of the case's own, whose only activatable service is CorvaneWebsite run as `exec_line`.
ACTIVATION_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:tmpdir={root}</listen>
  <auth>EXTERNAL</auth>
  <servicedir>{services}</servicedir>
  {limit}
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def activation_bus(world, name, exec_line, start_timeout_ms=None, activation_environment=True):
    """Starts a session bus whose service file runs `exec_line` for the application's name, makes it the world's
    session bus and, with `activation_environment`, gives the programs it starts the world's display and home."""
    folder = os.path.join(world.root, name)
    services = os.path.join(folder, "services")
    os.makedirs(services)
    with open(os.path.join(services, SERVICE + ".service"), "w") as file:
        file.write(f"[D-BUS Service]\nName={SERVICE}\nExec={exec_line}\n")
    limit = (f'<limit name="service_start_timeout">{start_timeout_ms}</limit>' if start_timeout_ms else "")
    config = os.path.join(folder, "session.conf")
    with open(config, "w") as file:
        file.write(ACTIVATION_BUS_CONFIG.format(root=folder, services=services, limit=limit))
    # The bus hands its own environment to what it starts: none of the world's display.
    display = world.env.pop("DISPLAY", None)
    world.session_bus = world.start_bus(name, ["--config-file=" + config], "DBUS_SESSION_BUS_ADDRESS")
    if display:
        world.env["DISPLAY"] = display
    if activation_environment:
        driver = dbus.Interface(world.session_bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus"),
                                "org.freedesktop.DBus")
        driver.UpdateActivationEnvironment({key: world.env[key] for key in ACTIVATION_ENVIRONMENT if key in world.env})
    return world.session_bus


def recording_program(world, name, program):
    """A script that notes each start in a file of its own, then runs `program`; returns (script, notes)."""
    notes = os.path.join(world.root, name + ".starts")
    script = os.path.join(world.root, name)
    with open(script, "w") as file:
        file.write(f'#!/bin/sh\necho started >> "{notes}"\nexec "{program}" "$@"\n')
    os.chmod(script, 0o755)
    return script, notes


def starts(notes):
    try:
        with open(notes) as file:
            return len(file.readlines())
    except FileNotFoundError:
        return 0


def case_queries_never_start(world):
    """With D-Bus activation set up and no instance running, --status, --stop and --extend start nothing and say
    "not running" with status 1; a start does start it. After a quit, --status does not bring the quit session
    back."""
    world.start_doubles(screensaver=False)
    world.start_display(tray=True)
    script, notes = recording_program(world, "app-by-bus", world.app)
    bus = activation_bus(world, "activation-bus", script)
    world.start_screensaver()
    world.write_settings(settings_for("restore"))
    for arguments in (["--status"], ["--status", "--json"], ["--stop"], ["--extend"]):
        status, out, err = command(world, *arguments)
        check(status == 1 and not out and one_line(err) and "not running" in err,
              f"{arguments} without an instance: status {status}, printed {out!r}, said {err!r}")
    check(starts(notes) == 0 and not bus.name_has_owner(SERVICE), "a query had the bus start the application")
    print("--status, --json, --stop and --extend without an instance: status 1, nothing started")

    # A timed session, quit, then a script that polls.
    world.started_by_bus = []
    try:
        status, out, err = command(world, "--start", "30")
        check(status == 0 and starts(notes) == 1, f"--start 30 had the bus start {starts(notes)}: {status} {err!r}")
        stop_activated(world, activated_instance(world))
    finally:
        end_started_by_bus(world)
    check(truthy(world.read_settings().get("savedSessionActive")), "the quit session was not kept for the next launch")
    status, out, err = command(world, "--status")
    check(status == 1 and one_line(err) and "not running" in err, f"--status after the quit: {status} {out!r} {err!r}")
    check(starts(notes) == 1 and not bus.name_has_owner(SERVICE), "--status after the quit started the application")
    print(f"after --start 30 and a quit, --status says {err.strip()!r} and starts nothing")


def foreign_owner(world):
    """python-dbusmock owning the application's name, with its methods and properties; returns its mock interface."""
    world.start_mock("foreign", world.session_bus, ["--session", SERVICE, PATH, INTERFACE], SERVICE)
    mock = world.mock(world.session_bus, (SERVICE, PATH, INTERFACE))
    for method, signature in (("Start", "x"), ("Stop", ""), ("Extend", ""), ("ShowSettings", ""),
                              ("StartWhileProcess", "u")):
        mock.AddMethod(INTERFACE, method, signature, "", "")
    mock.AddProperties(INTERFACE, {"Active": dbus.Boolean(True), "EndTime": dbus.Int64(2 ** 40),
                                   "Origin": "manual", "ClosedLid": dbus.Boolean(False), "Notice": "",
                                   "ProcessId": dbus.Int64(0), "Process": "", "Held": dbus.Array([], signature="s"),
                                   "Missing": dbus.Dictionary({}, signature="sv")})
    return mock


def case_foreign_owner(world):
    """Another program owning the application's name gets nothing: every command, and a second launch, says who
    owns it in one line and exits 1."""
    world.start_display(tray=True)
    world.write_settings(settings_for("off"))
    mock = foreign_owner(world)
    ran = os.path.join(world.root, "ran")
    for arguments in (["--start", "30"], ["--status"], ["--status", "--json"], ["--stop"], ["--extend"],
                      ["--while", "--", "touch", ran], ["--while", str(os.getpid())], [], ["--show-settings"]):
        status, out, err = command(world, *arguments)
        check(status == 1 and not out and one_line(err) and "Another program owns" in err and "python3" in err,
              f"{arguments or 'a second launch'} with a foreign owner: status {status}, printed {out!r}, said {err!r}")
    check(not mock.GetCalls(), f"the foreign owner was called: {mock.GetCalls()}")
    check(not os.path.exists(ran), "--while ran its command for a foreign owner")
    print(f"every command and the second launch refused the foreign owner: {err.strip()!r}")


def case_owner_identity(world):
    """An instance run from another copy of the program is not this program; the same copy after an upgrade that
    replaced its file is."""
    copy = os.path.join(world.root, "copy")
    os.makedirs(os.path.join(copy, "bin"))
    # The tray module is found beside the program; the copy shares the build tree's.
    os.symlink(os.path.join(os.path.dirname(os.path.dirname(world.app)), "lib"), os.path.join(copy, "lib"))
    copied = os.path.join(copy, "bin", "CorvaneWebsite")
    shutil.copy2(world.app, copied)
    started_from = world.app
    world.app = copied
    try:
        start_instance(world)
    finally:
        world.app = started_from
    status, out, err = command(world, "--status")
    check(status == 1 and one_line(err) and "Another copy of Corvane Website" in err and copied in err,
          f"--status against another copy: {status} {out!r} {err!r}")
    print(f"another copy's instance: {err.strip()!r}")

    # The upgrade renames a new program over the running one's file.
    shutil.copy2(world.app, copied + ".new")
    os.rename(copied + ".new", copied)
    check(os.readlink(f"/proc/{world.app_process.pid}/exe").endswith(" (deleted)"), "the instance's file was kept")
    done = subprocess.run([copied, "--status"], env=world.env, capture_output=True, text=True, timeout=30 * PATIENCE)
    check(done.returncode == 0 and done.stdout.startswith("Off"),
          f"--status after the upgrade: {done.returncode} {done.stdout!r} {done.stderr!r}")
    print(f"after the upgrade the new program talks to the running one: {done.stdout.strip()!r}")


def case_busy_instance(world):
    """An instance that does not answer: the command line stops waiting and says the request may still be carried
    out, which it then is."""
    start_instance(world)
    os.kill(world.app_process.pid, signal.SIGSTOP)
    try:
        start = subprocess.Popen([world.app, "--start", "30"], env=world.env, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, text=True)
        query = subprocess.Popen([world.app, "--status"], env=world.env, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, text=True)
        _, start_err = start.communicate(timeout=60 * PATIENCE)
        query_out, query_err = query.communicate(timeout=60 * PATIENCE)
    finally:
        os.kill(world.app_process.pid, signal.SIGCONT)
    check(start.returncode == 1 and one_line(start_err) and "did not answer within 25 seconds" in start_err
          and "may still carry out the request" in start_err, f"--start 30 to a hung instance: {start_err!r}")
    check(query.returncode == 1 and not query_out and one_line(query_err) and "Try again" in query_err,
          f"--status to a hung instance: {query_err!r}")
    # As it said: the start is carried out once the instance runs again.
    wait_for("the late start", lambda: bool(control_property(world, "Active")), timeout=10)
    print(f"a hung instance: {start_err.strip()!r}; the session started once it ran again")


def case_activation_failures(world):
    """A start through the bus that fails says what happened and what to do, in one line, with status 1."""
    crash = os.path.join(world.root, "crash")
    with open(crash, "w") as file:
        file.write("#!/bin/sh\nkill -SEGV $$\n")
    os.chmod(crash, 0o755)
    world.start_doubles(screensaver=False)
    world.start_display(tray=True)
    world.write_settings(settings_for("off"))
    cases = (
        ("missing program", os.path.join(world.root, "no-such-program"), {}, "could not run Corvane Website"),
        ("crashing program", crash, {}, "crashed as the session bus started it"),
        ("no graphical session", world.app, {"activation_environment": False}, "no graphical session"),
        ("ends without its name", "/bin/true", {"start_timeout_ms": 3000}, "did not come up in time"),
    )
    for number, (name, program, options, said) in enumerate(cases):
        activation_bus(world, f"bus-{number}", program, **options)
        status, out, err = command(world, "--start", "30", timeout=60)
        check(status == 1 and not out and one_line(err) and said in err,
              f"{name}: status {status}, printed {out!r}, said {err!r}")
        print(f"{name}: {err.strip()!r}")


CASES = {
    "activation": case_activation,
    "activation_failures": case_activation_failures,
    "busy_instance": case_busy_instance,
    "foreign_owner": case_foreign_owner,
    "oversized_settings": case_oversized_settings,
    "owner_identity": case_owner_identity,
    "queries_never_start": case_queries_never_start,
    "second_launch": case_second_launch,
    "start_status": case_start_status,
    "stop_signal": case_stop_signal,
    "while_command": case_while_command,
    "resume": case_resume,
    "no_bus": case_no_bus,
}


if __name__ == "__main__":
    sys.exit(desktop_support.main(CASES, ("app", "logind", "screensaver", "monitor", "while-sleep")))
