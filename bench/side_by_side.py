#!/usr/bin/python3
"""Whole processes measured side by side in one run: the bare Qt tray built in bench/ and the application in the
states a laptop spends its day in, each on an Xvfb display of its own with openbox and trayer (on a shared one,
every repaint of one icon makes the tray lay out and the others wake), each application instance with a session
bus, a screensaver double, a systemd user manager double and a home of its own, and one private system bus with
python-dbusmock's logind. Closed-lid mode runs in a private mount namespace with the stand-ins of its
end-to-end tests (bench/closed_lid_instance.py); where no namespace can be made (not root) its row says so.

- Resident memory, wake-ups (voluntary context switches of all threads), preemptions (involuntary ones) and CPU
  seconds per minute, sampled together from /proc over the same period (a thread that ends within the period takes
  its switches with it, so a figure is never less than nothing).
- Launch to the tray icon: start to the icon's window shown in the tray, median of N, interleaved with the bare tray.
- The command line against the system's own tools on the idle instance's buses (median of M, interleaved):
  `--status` against `busctl --user get-property` and `gdbus call … Get` of the same property, `--while -- /bin/true`
  against `systemd-inhibit /bin/true`, a second launch's hand-over against `gdbus call … ShowSettings`.
- CorvaneWatchdog with no lease (its usual run) against /bin/true.

Every figure of the application is also printed as a ratio to its reference.

Usage: dbus-run-session -- /usr/bin/python3 bench/side_by_side.py [--bin DIR] [--seconds S] [--launches N]
       [--commands M] [--helper-path PATH]     (bench/side_by_side.sh builds the release configuration and runs this)
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "Tests", "EndToEnd", "Desktop"))
sys.path.insert(0, os.path.join(HERE, "..", "Tests", "EndToEnd"))
sys.dont_write_bytecode = True
import dbus  # noqa: E402
import desktop_support  # noqa: E402
from desktop_support import SCREENSAVER, settings_for  # noqa: E402
from e2e_support import PRIVATE_BUS_CONFIG, PYTHON, Failure, wait_for  # noqa: E402

SERVICE = ("com.quenmoor.CorvaneWebsite", "/com/quenmoor/CorvaneWebsite", "com.quenmoor.CorvaneWebsite1")
FRONTMOST_RULE = ('"@ByteArray([{\\"bundleIdentifier\\":\\"org.example.NeverRuns\\",\\"condition\\":'
                  '\\"frontmost\\",\\"displayName\\":\\"Never\\"}])"')
TICKS_PER_SECOND = os.sysconf("SC_CLK_TCK")
USER_MANAGER_TEMPLATE = os.path.join(HERE, "..", "Tests", "EndToEnd", "ClosedLid", "user_manager.py")
CLOSED_LID_INSTANCE = os.path.join(HERE, "closed_lid_instance.py")
HELPER_NAME = "corvane-website-sleep-flag"


class Instance:
    """One process of the comparison: its name, its environment (session bus, home) and the process."""

    def __init__(self, name, env, process):
        self.name, self.env, self.process = name, env, process


class Bench(desktop_support.World):
    """The shared desktop and system bus, and one session bus, screensaver and home per application instance."""

    def __init__(self, bin_dir):
        super().__init__(os.path.join(bin_dir, "CorvaneWebsite"), output="")
        self.bin = bin_dir

    def start_with(self, env, name, arguments, **options):
        """Starts a process as `start` does, in the environment `env` rather than the world's."""
        shared, self.env = self.env, env
        try:
            return self.start(name, arguments, **options)
        finally:
            self.env = shared

    def desktop_for(self, env):
        """Gives the environment `env` a display of its own, with openbox and trayer."""
        shared, self.env = self.env, env
        try:
            self.start_display(tray=True)
        finally:
            self.env = shared

    def instance_env(self, name, settings, own_display=False):
        """A home with `settings` and a session bus with a screensaver double, for the instance `name`; with
        `own_display`, a display of its own too."""
        env = dict(self.env)
        if own_display:
            self.desktop_for(env)
        home = os.path.join(self.root, name)
        env.update({"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config"),
                    "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
                    "XDG_RUNTIME_DIR": os.path.join(home, "runtime")})
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        if settings is not None:
            path = os.path.join(env["XDG_CONFIG_HOME"], "quenmoor", "CorvaneWebsite.conf")
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as file:
                file.write("[General]\n" + "".join(f"{key}={value}\n" for key, value in settings.items()))
        daemon = self.start_with(env, f"bus-{name}", ["dbus-daemon", "--config-file=" + PRIVATE_BUS_CONFIG, "--nofork",
                                                       "--print-address=1"],
                                 stdout=subprocess.PIPE)
        env["DBUS_SESSION_BUS_ADDRESS"] = daemon.stdout.readline().decode().strip()
        bus = self.connect(env["DBUS_SESSION_BUS_ADDRESS"])
        self.start_with(env, f"screensaver-{name}", [PYTHON, "-m", "dbusmock"] + list(SCREENSAVER))
        wait_for(f"the screensaver of {name}", lambda: bus.name_has_owner(SCREENSAVER[0]))
        mock = self.mock(bus, SCREENSAVER)
        mock.AddMethod("", "Inhibit", "ss", "u", "ret = 4242")
        mock.AddMethod("", "UnInhibit", "u", "", "")
        # The systemd user manager every desktop session has, which the application asks about its agent.
        self.start_with(env, f"user-manager-{name}", [PYTHON, "-m", "dbusmock", "--session", "--template",
                                                      USER_MANAGER_TEMPLATE])
        wait_for(f"the user manager of {name}", lambda: bus.name_has_owner("org.freedesktop.systemd1"))
        return env, bus

    def launch(self, name, settings, arguments=(), own_display=False):
        env, bus = self.instance_env(name, settings, own_display)
        process = self.start_with(env, name, [self.app] + list(arguments))
        wait_for(f"{name} on its bus", lambda: bus.name_has_owner(SERVICE[0]), timeout=30)
        instance = Instance(name, env, process)
        instance.bus = bus
        instance.control = dbus.Interface(bus.get_object(SERVICE[0], SERVICE[1]), SERVICE[2])
        return instance

    def windows_of(self, pid, env):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], env=env,
                               capture_output=True, text=True)
        return found.stdout.split()

    @staticmethod
    def icon_sized(window, env):
        """True for a window of a tray icon's size."""
        geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=env, capture_output=True,
                                  text=True).stdout
        values = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
        return int(values.get("WIDTH", "999")) <= 64 and int(values.get("HEIGHT", "999")) <= 64

    def tray_icon_shown(self, pid, env):
        """True once a window of `pid` of a tray icon's size is shown (the icon embedded in trayer)."""
        return any(self.icon_sized(window, env) for window in self.windows_of(pid, env))

    def launch_closed_lid(self, helper_path):
        """The application in closed-lid mode in a namespace of its own, or None (with the reason printed) where
        none can be made. Its process is the namespace's keeper; the application's id comes on its output."""
        env = dict(self.env)
        self.desktop_for(env)
        log = open(os.path.join(self.root, "closed-lid.log"), "wb")
        keeper = subprocess.Popen([PYTHON, CLOSED_LID_INSTANCE, "--app", self.app, "--helper",
                                   os.path.join(self.bin, HELPER_NAME), "--helper-path", helper_path],
                                  env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=log)
        self.processes.append(("closed-lid", keeper))
        line = keeper.stdout.readline().decode().strip()
        if not line.isdigit():
            keeper.stdin.close()
            keeper.wait()
            print(f"closed-lid mode not measured: {self.log('closed-lid').strip().splitlines()[-1:]}")
            return None
        return Instance("closed-lid", env, ProcessId(int(line), keeper))


class ProcessId:
    """A process this script did not start itself, as far as the measuring needs it; `keeper` ends it."""

    def __init__(self, pid, keeper):
        self.pid, self.keeper = pid, keeper


def default_helper_path(bin_dir):
    """Where the build configured the application to find the sleep-flag helper."""
    cache = {}
    try:
        with open(os.path.join(bin_dir, "..", "CMakeCache.txt")) as file:
            for line in file:
                name, _, value = line.strip().partition("=")
                cache[name.split(":")[0]] = value
    except FileNotFoundError:
        pass  # not a build tree: the project's default place
    libexec = cache.get("CMAKE_INSTALL_LIBEXECDIR", "libexec")
    if not os.path.isabs(libexec):
        libexec = os.path.join(cache.get("CMAKE_INSTALL_PREFIX", "/usr/local"), libexec)
    return os.path.join(libexec, HELPER_NAME)


def sample(pid):
    """(resident kB, {thread id: (voluntary switches, involuntary switches)}, CPU seconds) of a process."""
    with open(f"/proc/{pid}/status") as status:
        rss = next(int(line.split()[1]) for line in status if line.startswith("VmRSS:"))
    switches = {}
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/status") as status:
                counts = {line.split(":")[0]: int(line.split()[1]) for line in status
                          if line.startswith(("voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:"))}
            switches[task] = (counts["voluntary_ctxt_switches"], counts["nonvoluntary_ctxt_switches"])
        except FileNotFoundError:
            pass  # a thread that ended meanwhile
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    cpu = (int(fields[11]) + int(fields[12])) / TICKS_PER_SECOND
    return rss, switches, cpu


def switches_between(before, after):
    """(voluntary, involuntary) switches between two samples' thread counts, over the threads alive at the second
    (a thread that ended in between takes its switches with it; one that began counts from zero)."""
    voluntary = sum(counts[0] - before.get(task, (0, 0))[0] for task, counts in after.items())
    involuntary = sum(counts[1] - before.get(task, (0, 0))[1] for task, counts in after.items())
    return voluntary, involuntary


def timed(arguments, env, expect=0):
    began = time.perf_counter()
    result = subprocess.run(arguments, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - began
    if result.returncode != expect:
        raise Failure(f"{' '.join(arguments)} exited {result.returncode}: {result.stderr.decode()}")
    return elapsed


def interleaved(commands, env, rounds):
    """Median seconds of each command (name → arguments), run in turn `rounds` times after one warm-up each."""
    times = {name: [] for name in commands}
    for round_number in range(rounds + 1):
        for name, arguments in commands.items():
            elapsed = timed(arguments, env)
            if round_number:
                times[name].append(elapsed)
    return {name: statistics.median(values) for name, values in times.items()}


def print_commands(title, medians, reference):
    print(title)
    for name, seconds in medians.items():
        ratio = "" if name == reference else f"  {seconds / medians[reference]:.2f}× {reference}"
        print(f"  {name:52}{seconds * 1000:8.1f} ms{ratio}")


def measure_states(bench, seconds, helper_path):
    bare_env, _ = bench.instance_env("bare", None, own_display=True)
    bare = Instance("bare Qt tray", bare_env,
                    bench.start_with(bare_env, "bare", [os.path.join(bench.bin, "bench_bare_tray")]))
    idle = bench.launch("idle", settings_for("off"), own_display=True)
    timed_session = bench.launch("timed", settings_for("off"), own_display=True)
    timed_session.control.Start(dbus.Int64(7200))
    until_stopped = bench.launch("until-stopped", settings_for("off"), own_display=True)
    until_stopped.control.Start(dbus.Int64(0))
    rule = bench.launch("rule", settings_for("off", appWatchRules=FRONTMOST_RULE), own_display=True)
    settings = bench.launch("settings", settings_for("off"), own_display=True)
    settings.control.ShowSettings()
    window = wait_for("the settings window", lambda: [w for w in bench.windows_of(settings.process.pid, settings.env)
                                                      if not bench.icon_sized(w, settings.env)],
                      timeout=30)[0]
    subprocess.run(["xdotool", "windowactivate", "--sync", window, "key", "Escape"], env=settings.env)
    wait_for("the settings window to close", lambda: window not in bench.windows_of(settings.process.pid,
                                                                                     settings.env), timeout=30)
    rows = [("bare Qt tray", bare), ("idle, nothing configured", idle), ("timed 2-hour session, menu closed",
                                                                         timed_session),
            ("until stopped", until_stopped), ("one frontmost rule, nothing changing", rule),
            ("settings window opened and closed once", settings)]
    closed_lid = bench.launch_closed_lid(helper_path)
    if closed_lid:
        rows.append(("closed-lid mode, until stopped", closed_lid))
    wait_for("every tray icon", lambda: all(bench.tray_icon_shown(row[1].process.pid, row[1].env) for row in rows),
             timeout=30)
    # Start-up work and the first ticks settle before the period.
    time.sleep(10)
    before = {name: sample(instance.process.pid) for name, instance in rows}
    time.sleep(seconds)
    after = {name: sample(instance.process.pid) for name, instance in rows}
    minutes = seconds / 60
    print(f"Side by side over {seconds:g} s (per minute; memory at the end):")
    print(f"  {'':42}{'resident':>10}{'ratio':>7}{'wake-ups':>10}{'preempted':>11}{'CPU s':>8}")
    bare_rss = after["bare Qt tray"][0]
    for name, _ in rows:
        rss = after[name][0]
        voluntary, involuntary = switches_between(before[name][1], after[name][1])
        print(f"  {name:42}{rss / 1024:8.1f}MB{rss / bare_rss:6.2f}×"
              f"{voluntary / minutes:10.1f}{involuntary / minutes:11.1f}"
              f"{(after[name][2] - before[name][2]) / minutes:8.3f}")
    for _, instance in rows[1:]:
        if isinstance(instance.process, ProcessId):
            # The keeper stops the application when its input closes, and then its namespace.
            instance.process.keeper.stdin.close()
            instance.process.keeper.wait(timeout=30)
        else:
            bench.stop(instance.process)
    bench.stop(bare.process)
    return idle


def measure_launches(bench, launches):
    app_env, _ = bench.instance_env("launch", settings_for("off"))
    programs = {"bare Qt tray": [os.path.join(bench.bin, "bench_bare_tray")], "CorvaneWebsite": [bench.app]}
    times = {name: [] for name in programs}
    for round_number in range(launches + 1):
        for name, arguments in programs.items():
            began = time.perf_counter()
            process = subprocess.Popen(arguments, env=app_env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                wait_for(f"the tray icon of {name}", lambda: bench.tray_icon_shown(process.pid, app_env),
                         timeout=30, interval=0.002)
                if round_number:
                    times[name].append(time.perf_counter() - began)
            finally:
                bench.stop(process)
    medians = {name: statistics.median(values) for name, values in times.items()}
    print_commands(f"Launch to the tray icon (median of {launches}, interleaved):", medians, "bare Qt tray")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", default=os.path.join(HERE, "..", "build", "release", "bin"))
    parser.add_argument("--seconds", type=float, default=120)
    parser.add_argument("--launches", type=int, default=10)
    parser.add_argument("--commands", type=int, default=20)
    parser.add_argument("--helper-path", help="where the application expects the sleep-flag helper (by default as "
                                              "the build in --bin/.. configured it)")
    options = parser.parse_args()
    bin_dir = os.path.abspath(options.bin)
    helper_path = options.helper_path or default_helper_path(bin_dir)

    bench = Bench(bin_dir)
    try:
        bench.start_system_bus()
        bench.start_logind()
        bench.start_display(tray=True)

        if options.seconds > 0:
            measure_states(bench, options.seconds, helper_path)
            print()
        if options.launches > 0:
            measure_launches(bench, options.launches)
            print()

        if options.commands > 0:
            instance = bench.launch("commands", settings_for("off"))
            app = bench.app
            property_get = ["busctl", "--user", "get-property", SERVICE[0], SERVICE[1], SERVICE[2], "Active"]
            gdbus = ["gdbus", "call", "--session", "--dest", SERVICE[0], "--object-path", SERVICE[1], "--method"]
            print_commands(f"State of the running instance (median of {options.commands}, interleaved):",
                           interleaved({"busctl --user get-property … Active": property_get,
                                        "gdbus call … Properties.Get Active":
                                            gdbus + ["org.freedesktop.DBus.Properties.Get", SERVICE[2], "Active"],
                                        "CorvaneWebsite --status": [app, "--status"]}, instance.env, options.commands),
                           "busctl --user get-property … Active")
            print_commands(f"Awake while a command runs (median of {options.commands}, interleaved):",
                           interleaved({"systemd-inhibit /bin/true": ["systemd-inhibit", "/bin/true"],
                                        "CorvaneWebsite --while -- /bin/true": [app, "--while", "--", "/bin/true"]},
                                       instance.env, options.commands), "systemd-inhibit /bin/true")
            print_commands(f"A second launch handing over to the running one (median of {options.commands}, "
                           "interleaved):",
                           interleaved({"gdbus call … ShowSettings": gdbus + [SERVICE[2] + ".ShowSettings"],
                                        "CorvaneWebsite (second launch)": [app]}, instance.env, options.commands),
                           "gdbus call … ShowSettings")
            bench.stop(instance.process)
            watchdog_env = dict(bench.env, CORVANE_WEBSITE_LEASE_PATH=os.path.join(bench.root, "no.lease"))
            print_commands(f"Watchdog agent with no lease (median of {options.commands * 5}, interleaved):",
                           interleaved({"/bin/true": ["/bin/true"],
                                        "CorvaneWatchdog": [os.path.join(bin_dir, "CorvaneWatchdog")]},
                                       watchdog_env, options.commands * 5), "/bin/true")
        return 0
    except Failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        return 1
    finally:
        bench.close()


if __name__ == "__main__":
    sys.exit(main())
