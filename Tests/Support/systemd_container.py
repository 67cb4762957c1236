#!/usr/bin/python3
"""A throw-away container that boots this machine's own systemd as its PID 1, for tests of what systemd itself does.

The container gets new PID, mount, UTS, IPC, network and cgroup namespaces. Its root is an overlay whose lower layer
is the machine's `/` and whose upper layer is a tmpfs, so every write inside (users added, units installed, files in
/etc, `cmake --install`) lands in memory and vanishes with the container. It has its own /proc (with /proc/sys
read-only, so that nothing inside changes the kernel's settings), a read-only sysfs, a cgroup2 tree of its own under
a folder made for it, a private /dev, and tmpfs /run and /tmp. systemd starts a target of its own: the basic system,
the system bus, logind and user sessions, with the machine's other enabled services and timers masked.

Commands run inside through `nsenter`, as root or as a user logged in through PAM (a logind session, the user's
`user@UID.service` manager, XDG_RUNTIME_DIR and the user bus).

From Python:

    from systemd_container import Container, Unavailable
    with Container() as box:            # boots; raises Unavailable with a reason where it cannot run
        box.run(["systemctl", "is-system-running"])
        box.add_user("tester", 4711)
        box.run_as_user(4711, ["busctl", "--user", "list"], env={"DISPLAY": ":0"})
    # left: powered off, every process gone, the cgroup folder and the state folder removed

From a shell (the handle is the state folder `boot` prints):

    box=$(systemd_container.py boot) || exit     # status 77 and one line on stderr where it cannot run
    systemd_container.py run "$box" -- systemctl is-system-running
    systemd_container.py poweroff "$box"

Every process is tracked by its id: the container's PID 1 is recorded in the state folder, and powering off (or a
failure while booting) signals that PID, kills what is left through the cgroup folder, and removes the folder.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

#: Exit status of a command that could not run here at all, as CTest's SKIP_RETURN_CODE expects it.
SKIP_STATUS = 77

# The cgroup2 hierarchy the container's folder is made in: on a hybrid host its unified mount, else /sys/fs/cgroup.
CGROUP2_CANDIDATES = ("/sys/fs/cgroup/unified", "/sys/fs/cgroup")
STATE_PREFIX = "corvane-container."
TARGET = "corvane-container.target"
# What the container's own target starts; everything else enabled on the machine is left out.
TARGET_UNIT = """[Unit]
Description=Throw-away test container
Requires=basic.target dbus.socket systemd-logind.service systemd-user-sessions.service
After=basic.target dbus.socket systemd-logind.service systemd-user-sessions.service
AllowIsolate=yes
"""
# Enabled extras of a Debian machine that have no business in a test container: they would change the machine's
# clock, poke its disks or wait for hardware.
MASKED_UNITS = ("systemd-timesyncd.service", "systemd-pstore.service", "apt-daily.timer", "apt-daily-upgrade.timer",
                "dpkg-db-backup.timer", "e2scrub_all.timer", "e2scrub_reap.service", "fstrim.timer", "man-db.timer",
                "logrotate.timer", "getty@tty1.service", "console-getty.service", "systemd-networkd.service",
                "systemd-resolved.service", "systemd-udevd.service", "systemd-udev-trigger.service",
                "systemd-udev-settle.service", "systemd-hwdb-update.service", "systemd-modules-load.service",
                "systemd-binfmt.service", "systemd-random-seed.service", "systemd-firstboot.service",
                "systemd-update-utmp-runlevel.service", "cron.service", "postgresql.service", "ssh.service",
                "systemd-journal-flush.service")
DROPPED_CAPABILITIES = "-sys_time,-sys_module,-sys_rawio"
# The environment of every command run inside, besides what a caller adds.
BASE_ENVIRONMENT = {"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "LANG": "C.UTF-8"}


class Unavailable(Exception):
    """The container cannot run on this machine or as this user; the message says why, in one line."""


class Failed(Exception):
    """Booting or powering off went wrong; the message says what, with the end of the container's console."""


def unavailable_reason():
    """None when a container can run here, else one line saying why not."""
    if os.geteuid() != 0:
        return "needs root (namespaces, mounts and a cgroup folder)"
    for tool in ("unshare", "nsenter", "setpriv", "mount"):
        if not shutil.which(tool, path="/usr/bin:/bin:/usr/sbin:/sbin"):
            return f"{tool} is not installed (util-linux)"
    if not os.access("/lib/systemd/systemd", os.X_OK):
        return "systemd is not installed"
    if cgroup2_root() is None:
        return "no writable cgroup2 hierarchy under /sys/fs/cgroup"
    return None


def cgroup2_root():
    """The cgroup2 mount the container's folder goes in, or None."""
    with open("/proc/self/mountinfo") as mounts:
        cgroup2 = {line.split(" - ")[0].split()[4] for line in mounts if " - cgroup2 " in line}
    for candidate in CGROUP2_CANDIDATES:
        if candidate in cgroup2 and os.access(candidate, os.W_OK):
            return candidate
    return None


# The container's PID 1 starts as this script: it builds the root from the inside of the new namespaces, then
# becomes systemd. $1 is the state folder; the host's views of it are never changed, since every mount is made in
# the new, private mount namespace.
SETUP = r"""
set -eu
state=$1
export LIBMOUNT_UTAB="$state/utab"
mount -t tmpfs -o mode=0755 corvane-container "$state/layers"
mkdir "$state/layers/upper" "$state/layers/work" "$state/layers/root"
mount -t overlay overlay -o "lowerdir=/,upperdir=$state/layers/upper,workdir=$state/layers/work" "$state/layers/root"
root=$state/layers/root

mount -t proc proc "$root/proc"
mount --bind "$root/proc/sys" "$root/proc/sys"
mount -o remount,bind,ro "$root/proc/sys"
mount -t sysfs -o ro,nosuid,nodev,noexec sysfs "$root/sys"
mount -t cgroup2 -o nosuid,nodev,noexec cgroup2 "$root/sys/fs/cgroup"

mount -t tmpfs -o mode=0755,nosuid dev "$root/dev"
for device in null zero full random urandom tty; do
    touch "$root/dev/$device"
    mount --bind "/dev/$device" "$root/dev/$device"
done
mkdir "$root/dev/pts" "$root/dev/shm"
mount -t devpts -o newinstance,ptmxmode=0666,mode=0620,gid=5 devpts "$root/dev/pts"
mount -t tmpfs -o mode=1777,nosuid,nodev shm "$root/dev/shm"
ln -s pts/ptmx "$root/dev/ptmx"
ln -s /proc/self/fd "$root/dev/fd"
ln -s /proc/self/fd/0 "$root/dev/stdin"
ln -s /proc/self/fd/1 "$root/dev/stdout"
ln -s /proc/self/fd/2 "$root/dev/stderr"
mount -t tmpfs -o mode=0755,nosuid,nodev run "$root/run"
mount -t tmpfs -o mode=1777,nosuid,nodev tmp "$root/tmp"

units=$root/etc/systemd/system
mkdir -p "$units"
printf '%s' "$TARGET_UNIT" > "$units/$TARGET"
for unit in $MASKED_UNITS; do
    rm -f "$units/$unit"
    ln -s /dev/null "$units/$unit"
done
rm -f "$root/etc/machine-id"
hostname corvane-container
# sudo and others look their host name up; the copy of /etc/hosts is the container's own.
printf '127.0.1.1\tcorvane-container\n' >> "$root/etc/hosts"

mkdir "$root/.host"
cd "$root"
pivot_root . .host
umount -l /.host
rmdir /.host
cd /
exec setpriv --bounding-set "$DROPPED_CAPABILITIES" -- env -i container=other PATH=/usr/sbin:/usr/bin:/sbin:/bin \
    /lib/systemd/systemd --system --unit="$TARGET" --show-status=no --log-target=console
"""


def _literal(command):
    """`command` for a unit's ExecStart: systemd would expand "$NAME" and "${NAME}" in it, "$$" is a plain "$"."""
    return [word.replace("$", "$$") for word in command]


def _stat_fields(pid):
    """The fields of /proc/PID/stat after the command name (state first, start time at index 19), or None."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()
    except (OSError, IndexError):
        return None


def _read_tail(path, lines=40):
    try:
        with open(path, errors="replace") as log:
            return "".join(log.readlines()[-lines:])
    except OSError:
        return ""


class Container:
    """One booted container. `boot()` (or entering the `with` block) starts it; `poweroff()` (or leaving the block)
    stops it and removes every trace. `Container.attach(state)` takes over one booted elsewhere (the shell form)."""

    #: How long booting may take before it counts as failed; a quiet machine needs 4-7 s.
    boot_timeout = 120.0
    #: How long a clean poweroff may take before what is left is killed.
    poweroff_timeout = 30.0

    def __init__(self, state=None):
        self.state = state
        self.pid = None  # the host's id of the container's PID 1
        self.cgroup = None  # the host's path of the container's cgroup folder
        self._start_time = None  # PID 1's start time, which tells it from a later process with a recycled id
        self._launcher = None  # the unshare process, when this object started it

    # -- life cycle --------------------------------------------------------------------------------------------

    def __enter__(self):
        self.boot()
        return self

    def __exit__(self, *exc):
        self.poweroff()

    @classmethod
    def attach(cls, state):
        """The container booted with the state folder `state`."""
        box = cls(state)
        try:
            with open(os.path.join(state, "pid")) as f:
                pid, box._start_time = f.read().split()
                box.pid = int(pid)
            with open(os.path.join(state, "cgroup")) as f:
                box.cgroup = f.read().strip()
        except (OSError, ValueError) as error:
            raise Failed(f"{state} is not a container's state folder: {error}")
        return box

    def boot(self):
        """Starts the container and waits until its systemd reports the system running."""
        reason = unavailable_reason()
        if reason:
            raise Unavailable(reason)
        self.state = tempfile.mkdtemp(prefix=STATE_PREFIX)
        os.mkdir(os.path.join(self.state, "layers"))
        self.cgroup = os.path.join(cgroup2_root(), os.path.basename(self.state))
        os.mkdir(self.cgroup)
        with open(os.path.join(self.state, "cgroup"), "w") as f:
            f.write(self.cgroup + "\n")
        console = open(os.path.join(self.state, "console.log"), "wb")
        environment = {
            "PATH": "/usr/sbin:/usr/bin:/sbin:/bin",
            "TARGET": TARGET,
            "TARGET_UNIT": TARGET_UNIT,
            "MASKED_UNITS": " ".join(MASKED_UNITS),
            "DROPPED_CAPABILITIES": DROPPED_CAPABILITIES,
        }
        # The launcher moves itself into the folder first, so that the new cgroup namespace is rooted there.
        command = ["/bin/sh", "-c", 'echo $$ > "$0/cgroup.procs" && exec "$@"', self.cgroup,
                   "unshare", "--pid", "--fork", "--mount", "--uts", "--ipc", "--net", "--cgroup",
                   "--propagation", "private", "--", "/bin/sh", "-c", SETUP, "setup", self.state]
        try:
            self._launcher = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=console,
                                              stderr=subprocess.STDOUT, env=environment, start_new_session=True)
        finally:
            console.close()
        try:
            self.pid = self._find_init()
            self._start_time = (_stat_fields(self.pid) or [None] * 20)[19]
            with open(os.path.join(self.state, "pid"), "w") as f:
                f.write(f"{self.pid} {self._start_time}\n")
            self._wait_until_running()
        except BaseException:
            self.poweroff()
            raise

    def _find_init(self):
        """The host's id of the container's PID 1 (the launcher's only child), once it runs systemd."""
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if self._launcher.poll() is not None:
                raise Failed("the container ended while starting:\n" + self.console_tail())
            try:
                with open(f"/proc/{self._launcher.pid}/task/{self._launcher.pid}/children") as f:
                    children = f.read().split()
                # Nothing is run inside before the set-up has become systemd: until then its root is the machine's.
                if children and _stat_fields(children[0]) is not None:
                    with open(f"/proc/{children[0]}/comm") as f:
                        if f.read().strip() == "systemd":
                            return int(children[0])
            except OSError:
                pass
            time.sleep(0.02)
        raise Failed("the container's PID 1 did not start:\n" + self.console_tail())

    def _wait_until_running(self):
        deadline = time.monotonic() + self.boot_timeout
        last = None
        while time.monotonic() < deadline:
            if self._launcher is not None and self._launcher.poll() is not None:
                raise Failed("the container ended while booting:\n" + self.console_tail())
            left = max(1, int(deadline - time.monotonic()))
            # Before systemd has its bus, systemctl fails at once: try again a little later.
            result = self.run(["timeout", str(left), "systemctl", "is-system-running", "--wait"], check=False,
                              capture=True)
            state = result.stdout.strip()
            if state in ("running", "degraded"):
                if state == "degraded":
                    failed = self.run(["systemctl", "--failed", "--no-legend", "--plain"], check=False, capture=True)
                    with open(os.path.join(self.state, "failed-units"), "w") as f:
                        f.write(failed.stdout)
                return
            last = state or result.stderr.strip()
            time.sleep(0.1)
        raise Failed(f"the container did not finish booting ({last}):\n" + self.console_tail())

    def console_tail(self, lines=40):
        """The last lines the container's systemd wrote on its console."""
        return _read_tail(os.path.join(self.state, "console.log"), lines) if self.state else ""

    def poweroff(self):
        """Powers the container off cleanly (SIGRTMIN+4 to its PID 1), kills whatever is left after
        `poweroff_timeout`, and removes its cgroup folder and state folder. Safe to call more than once."""
        if self.pid is not None and self._alive(self.pid):
            try:
                os.kill(self.pid, signal.SIGRTMIN + 4)
            except ProcessLookupError:
                pass
            deadline = time.monotonic() + self.poweroff_timeout
            while self._alive(self.pid) and time.monotonic() < deadline:
                time.sleep(0.05)
            if self._alive(self.pid):
                # Killing the PID namespace's first process ends every process in it.
                try:
                    os.kill(self.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
        if self._launcher is not None:
            if self._launcher.poll() is None:
                try:
                    self._launcher.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    self._launcher.kill()
                    self._launcher.wait()
        self._remove_cgroup()
        if self.state and os.path.isdir(self.state):
            shutil.rmtree(self.state, ignore_errors=True)
        self.pid = None

    def _alive(self, pid):
        """True while `pid` is still the container's PID 1 and not yet reaped (a zombie counts as gone; a recycled
        id has another start time)."""
        fields = _stat_fields(pid)
        return fields is not None and fields[0] != "Z" and fields[19] == self._start_time

    def _remove_cgroup(self):
        if not self.cgroup or not os.path.isdir(self.cgroup):
            return
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline:
            kill = os.path.join(self.cgroup, "cgroup.kill")
            if os.path.exists(kill):
                try:
                    with open(kill, "w") as f:
                        f.write("1")
                except OSError:
                    pass
            folders = [root for root, _, _ in os.walk(self.cgroup, topdown=False)]
            for folder in folders:
                try:
                    os.rmdir(folder)
                except OSError:
                    pass
            if not os.path.isdir(self.cgroup):
                return
            time.sleep(0.1)
        raise Failed(f"cannot remove the cgroup folder {self.cgroup}: processes are left in it")

    # -- commands ----------------------------------------------------------------------------------------------

    def _enter(self):
        if self.pid is None:
            raise Failed("the container is not running")
        return ["nsenter", f"--target={self.pid}", "--all", "--"]

    def run(self, command, check=True, capture=False, input=None, timeout=None, env=None, stdin=subprocess.DEVNULL):
        """Runs `command` (a list) as root inside the container, in its root folder, with a clean environment plus
        `env`; returns the CompletedProcess (text). `check` raises CalledProcessError on a non-zero status;
        `capture` collects standard output and error, else they go to ours; `input` (text) or `stdin` (a file)
        is its standard input, else /dev/null."""
        return subprocess.run(self.enter(command, env), check=check, text=True, input=input, timeout=timeout,
                              stdout=subprocess.PIPE if capture else None,
                              stderr=subprocess.PIPE if capture else None,
                              stdin=None if input is not None else stdin)

    def enter(self, command, env=None):
        """The host command line that runs `command` (a list) as root inside the container, as run() does; for
        Popen."""
        environment = {**BASE_ENVIRONMENT, **(env or {})}
        return self._enter() + ["env", "-i"] + [f"{k}={v}" for k, v in environment.items()] + list(command)

    @staticmethod
    def _session(user, env, options):
        """systemd-run with `options` for a service as `user` that opens a login session through PAM."""
        line = ["systemd-run", "--quiet", "--collect", "--service-type=simple", "-p", "PAMName=login",
                "-p", f"User={user}", "-p", "WorkingDirectory=~"] + options
        return line + [f"--setenv={key}={value}" for key, value in (env or {}).items()]

    def user_command(self, user, command, env=None, unit=None):
        """The command line (to run with `run()` or as a background process through `Popen` on `enter()`) that runs
        `command` as `user` (a name or an id) in a logind session of its own, started through PAM: the user's
        manager `user@UID.service`, XDG_RUNTIME_DIR and the user bus are there, the folder is the user's home."""
        options = ["--wait", "--pipe"] + ([f"--unit={unit}"] if unit else [])
        return self._session(user, env, options) + ["--"] + _literal(command)

    def run_as_user(self, user, command, env=None, check=True, capture=False, input=None, timeout=None, unit=None,
                    stdin=subprocess.DEVNULL):
        """Runs `command` as `user` in a login session of its own (see user_command()) and waits for it; its exit
        status is the command's. The other arguments are run()'s."""
        return self.run(self.user_command(user, command, env, unit), check=check, capture=capture, input=input,
                        timeout=timeout, stdin=stdin)

    def start_as_user(self, user, command, unit, env=None, log=None):
        """Starts `command` as `user` in a login session of its own (see user_command()) as the system service
        `unit` (a name ending in ".service"), without waiting for it; its output goes to the file `log` inside the
        container when given, else to the journal. The session lasts as long as the service: stop it with
        `run(["systemctl", "stop", unit])`, find its process with main_pid()."""
        options = [f"--unit={unit}"]
        if log:
            options += ["-p", f"StandardOutput=append:{log}", "-p", f"StandardError=append:{log}"]
        self.run(self._session(user, env, options) + ["--"] + _literal(command), capture=True)

    def main_pid(self, unit):
        """The container's id of the main process of the service `unit`, or 0 when it has none."""
        return int(self.run(["systemctl", "show", "--property=MainPID", "--value", unit], capture=True).stdout)

    def add_user(self, name, uid, groups=()):
        """Adds a user with a home folder (and, for `groups`, its memberships)."""
        line = ["useradd", "--create-home", "--uid", str(uid), "--shell", "/bin/bash", "--user-group"]
        if groups:
            line += ["--groups", ",".join(groups)]
        self.run(line + [name], capture=True)

    def copy_in(self, source, destination, mode=None):
        """Copies the host's file or folder `source` to `destination` inside the container (a folder's content is
        copied into `destination`). Needed for what the overlay does not show: anything under the host's /tmp or
        /run, and files made on the host after the container booted."""
        if os.path.isdir(source):
            packer = subprocess.Popen(["tar", "-C", source, "-cf", "-", "."], stdout=subprocess.PIPE)
            try:
                subprocess.run(self.enter(["sh", "-c", 'mkdir -p "$0" && tar --no-same-owner -C "$0" -xf -',
                                           destination]), stdin=packer.stdout, check=True)
            finally:
                packer.stdout.close()
                packer.wait()
        else:
            with open(source, "rb") as data:
                subprocess.run(self.enter(["sh", "-c", 'mkdir -p "${0%/*}" && cat > "$0"', destination]),
                               stdin=data, check=True)
        if mode is not None:
            self.run(["chmod", f"{mode:o}", destination])

    def write_file(self, path, content, mode=0o644):
        """Writes `content` (text) to `path` inside the container."""
        self.run(["sh", "-c", 'mkdir -p "${0%/*}" && cat > "$0" && chmod "$1" "$0"', path, f"{mode:o}"],
                 input=content)


# -- command line ------------------------------------------------------------------------------------------------


def _main(argv):
    # The command to run inside is everything after the first "--", so that its own options are never ours.
    command = argv[argv.index("--") + 1:] if "--" in argv else []
    argv = argv[:argv.index("--")] if "--" in argv else argv
    parser = argparse.ArgumentParser(description="Boots this machine's systemd in a throw-away container.")
    verbs = parser.add_subparsers(dest="verb", required=True)
    verbs.add_parser("boot", help="boot a container; prints its handle (the state folder)")
    verbs.add_parser("check", help="exit 0 when a container can run here, else 77 and the reason")
    run = verbs.add_parser("run", help="run a command (after --) as root inside")
    run.add_argument("handle")
    user = verbs.add_parser("user", help="run a command (after --) as a logged-in user inside")
    user.add_argument("handle")
    user.add_argument("name", help="user name or id")
    user.add_argument("--env", action="append", default=[], metavar="NAME=VALUE")
    start = verbs.add_parser("start", help="start a command (after --) as a logged-in user in the background")
    start.add_argument("handle")
    start.add_argument("name", help="user name or id")
    start.add_argument("--unit", required=True, help="the service's name, ending in .service")
    start.add_argument("--env", action="append", default=[], metavar="NAME=VALUE")
    start.add_argument("--log", help="file inside the container for its output")
    adduser = verbs.add_parser("adduser", help="add a user with a home folder")
    adduser.add_argument("handle")
    adduser.add_argument("name")
    adduser.add_argument("uid", type=int)
    adduser.add_argument("--groups", default="")
    copy = verbs.add_parser("copy", help="copy a host file or folder in")
    copy.add_argument("handle")
    copy.add_argument("source")
    copy.add_argument("destination")
    off = verbs.add_parser("poweroff", help="power off and remove every trace")
    off.add_argument("handle")
    options = parser.parse_args(argv)

    if options.verb == "check":
        reason = unavailable_reason()
        if reason:
            print(f"SKIP: systemd container: {reason}", file=sys.stderr)
            return SKIP_STATUS
        return 0
    if options.verb == "boot":
        box = Container()
        try:
            box.boot()
        except Unavailable as error:
            print(f"SKIP: systemd container: {error}", file=sys.stderr)
            return SKIP_STATUS
        except Failed as error:
            print(f"systemd container: {error}", file=sys.stderr)
            return 1
        # The launcher is not waited for by this short-lived process: PID 1's id, recorded in the state folder, is
        # what powering off goes by.
        print(box.state)
        return 0
    box = Container.attach(options.handle)
    if options.verb == "run":
        return box.run(command, check=False, stdin=sys.stdin).returncode
    if options.verb == "user":
        env = dict(item.split("=", 1) for item in options.env)
        return box.run_as_user(options.name, command, env=env, check=False, stdin=sys.stdin).returncode
    if options.verb == "start":
        env = dict(item.split("=", 1) for item in options.env)
        box.start_as_user(options.name, command, options.unit, env=env, log=options.log)
        return 0
    if options.verb == "adduser":
        box.add_user(options.name, options.uid, [g for g in options.groups.split(",") if g])
        return 0
    if options.verb == "copy":
        box.copy_in(options.source, options.destination)
        return 0
    if options.verb == "poweroff":
        box.poweroff()
        return 0
    return 2


if __name__ == "__main__":
    try:
        sys.exit(_main(sys.argv[1:]))
    except (Failed, subprocess.CalledProcessError) as error:
        print(f"systemd container: {error}", file=sys.stderr)
        sys.exit(1)
