#!/usr/bin/python3
"""The systemd container tool: two containers at once, one from Python and one through the command line; what
happens inside stays inside, and powering off leaves no process, cgroup folder or state folder behind.

Exit status 0: passed; 1: failed; 77: skipped (no container can run here).
"""

import os
import signal
import subprocess
import sys
import tempfile
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
SUPPORT = os.path.join(os.path.dirname(os.path.dirname(HERE)), "Support")
sys.path.insert(0, os.path.dirname(HERE))
sys.path.insert(0, SUPPORT)
sys.dont_write_bytecode = True
from e2e_support import check  # noqa: E402
from systemd_container import SKIP_STATUS, Container, unavailable_reason  # noqa: E402

TOOL = ["/usr/bin/python3", os.path.join(SUPPORT, "systemd_container.py")]


def tool(*arguments, **options):
    return subprocess.run(TOOL + list(arguments), capture_output=True, text=True, **options)


def read(path):
    with open(path) as file:
        return file.read()


def main():
    if reason := unavailable_reason():
        print(f"skipped: {reason}")
        return SKIP_STATUS
    # A file the host has in /tmp: the container's boot must not clean it away, and must not see it.
    with tempfile.NamedTemporaryFile(prefix="corvane-host-") as host_file:
        pid_max = read("/proc/sys/kernel/pid_max")
        shell_box = None
        box = Container()
        try:
            box.boot()
            booted = tool("boot")
            check(booted.returncode == 0, f"boot from the command line failed: {booted.stderr}")
            shell_box = booted.stdout.strip()
            check(shell_box != box.state, "two containers got the same state folder")

            box.add_user("tester", 4711)
            box.write_file("/etc/corvane-marker", "inside\n")
            check(not os.path.exists("/etc/corvane-marker"), "a write inside reached the machine's /etc")
            check(tool("run", shell_box, "--", "test", "-e", "/etc/corvane-marker").returncode == 1,
                  "one container sees the other's files")
            check(box.run(["test", "-e", host_file.name], check=False).returncode == 1,
                  "the container sees the machine's /tmp")
            # The value it already has, so that a fault here changes nothing on the machine either.
            refused = box.run(["sh", "-c", "cat /proc/sys/kernel/pid_max > /proc/sys/kernel/pid_max"], check=False,
                              capture=True)
            check(refused.returncode != 0, "a kernel setting could be changed from inside")
            check(subprocess.run(["id", "tester"], capture_output=True).returncode != 0,
                  "the user added inside exists on the machine")

            session = box.run_as_user("tester", ["sh", "-c", 'echo "$XDG_RUNTIME_DIR $DBUS_SESSION_BUS_ADDRESS"; '
                                                 'systemctl --user is-system-running; exit 3'],
                                      capture=True, check=False)
            check(session.returncode == 3, f"the user's command ended with {session.returncode}, not its own 3")
            check(session.stdout.split() == ["/run/user/4711", "unix:path=/run/user/4711/bus", "running"],
                  f"not a logged-in user with a running manager: {session.stdout!r} {session.stderr!r}")
            check(tool("run", shell_box, "--", "sh", "-c", "exit 5").returncode == 5,
                  "the command line does not pass the exit status on")

            shell_pid = int(read(os.path.join(shell_box, "pid")).split()[0])
            shell_cgroup = read(os.path.join(shell_box, "cgroup")).strip()
            off = tool("poweroff", shell_box)
            check(off.returncode == 0, f"poweroff from the command line failed: {off.stderr}")
            check(box.run(["systemctl", "is-system-running"], capture=True, check=False).stdout.strip() == "running",
                  "powering one container off disturbed the other")
            left = [path for path in (f"/proc/{shell_pid}", shell_cgroup, shell_box) if os.path.exists(path)]
            check(not left, f"left behind after the command line's poweroff: {left}")
            shell_box = None
        finally:
            if shell_box:
                tool("poweroff", shell_box)
            pid, cgroup, state = box.pid, box.cgroup, box.state
            box.poweroff()
        left = [path for path in (f"/proc/{pid}", cgroup, state) if os.path.exists(path)]
        check(not left, f"left behind after the poweroff: {left}")
        check(os.path.exists(host_file.name), "the machine's /tmp was cleaned by the container")
        check(read("/proc/sys/kernel/pid_max") == pid_max, "the container changed kernel.pid_max")
    print("two containers ran side by side, kept their writes, and left nothing behind")
    return 0


if __name__ == "__main__":
    # A test stopped from outside (a CTest timeout, a CI cancel) still powers its containers off on the way out.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    try:
        sys.exit(main())
    except Exception:
        traceback.print_exc()
        sys.exit(1)
