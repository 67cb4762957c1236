#!/usr/bin/python3
"""The application in closed-lid mode, as one state of bench/side_by_side.py.

Closed-lid mode switches a machine-wide flag through sudo and the sleep-flag helper, so the instance runs in a
private mount namespace of its own (the script re-executes itself under "unshare -m") with the stand-ins the
closed-lid end-to-end tests use (Tests/EndToEnd/ClosedLid): a tmpfs over /run, stand-ins over /usr/bin/sudo,
/usr/bin/systemctl and /usr/bin/systemd-run, the built helper bind-mounted at its configured place and empty
power_supply and thermal folders. The application shows its icon on the bench's display (DISPLAY) and uses the
bench's system bus (DBUS_SYSTEM_BUS_ADDRESS, with logind's double), with a session bus and a systemd user-manager
double of its own, and starts an open-ended session with closed-lid mode on at launch.

Prints the application's process id once the flag is set, then keeps everything running until its standard input
closes; stopping the application gives the flag back as on a real machine.

Usage: closed_lid_instance.py --app PATH --helper PATH --helper-path PATH
Exit status 77: no private mount namespace here (needs root) or a tool is missing.
"""

import argparse
import os
import shutil
import subprocess
import sys
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
CLOSED_LID_TESTS = os.path.join(HERE, "..", "Tests", "EndToEnd", "ClosedLid")
sys.path.insert(0, CLOSED_LID_TESTS)
sys.path.insert(0, os.path.join(HERE, "..", "Tests", "EndToEnd"))
sys.dont_write_bytecode = True
import closedlid_e2e  # noqa: E402
from closedlid_e2e import USER_MANAGER, wait_for  # noqa: E402

SKIP = 77
NAMESPACE_MARK = "CORVANE_BENCH_CLOSEDLID_ROOT"
SETTINGS = {"launchBehavior": "alwaysOn", "preventClosedLidSleep": "true", "preventDisplay": "true",
            "preventIdle": "true", "preventDisk": "false", "showRemaining": "true"}


def in_namespace(options, root):
    world = closedlid_e2e.World(options, root)
    for name in ("DISPLAY", "DBUS_SYSTEM_BUS_ADDRESS"):
        if name in os.environ:
            world.env[name] = os.environ[name]
    try:
        world.prepare_mounts()
        world.session_bus = world.start_bus("session-bus", [], "DBUS_SESSION_BUS_ADDRESS")
        world.start_mock("user-manager", world.session_bus,
                         ["--session", "--template", os.path.join(CLOSED_LID_TESTS, "user_manager.py")],
                         USER_MANAGER[0])
        world.write_settings(SETTINGS)
        app = world.start_app()
        wait_for("the lease", lambda: os.path.isfile(world.lease))
        wait_for("the sleep targets masked", world.flag_set)
        print(app.pid, flush=True)
        sys.stdin.read()
        return 0
    except Exception:
        traceback.print_exc()
        print(world.log("app"), file=sys.stderr)
        return 1
    finally:
        world.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--app", required=True)
    parser.add_argument("--helper", required=True, help="the built sleep-flag helper")
    parser.add_argument("--helper-path", required=True, help="where the application expects the helper")
    options = parser.parse_args()

    root = os.environ.get(NAMESPACE_MARK)
    if root:
        return in_namespace(options, root)
    if missing := [tool for tool in ("unshare", "mount", "dbus-daemon") if shutil.which(tool) is None]:
        print("missing " + ", ".join(missing), file=sys.stderr)
        return SKIP
    if not os.path.isfile(options.helper):
        print(f"no helper at {options.helper}", file=sys.stderr)
        return SKIP
    probe = subprocess.run(["unshare", "-m", "--propagation", "private", "true"], capture_output=True, text=True)
    if probe.returncode != 0:
        print("no private mount namespace here (needs root): " + probe.stderr.strip(), file=sys.stderr)
        return SKIP
    return closedlid_e2e.in_private_namespace(NAMESPACE_MARK, __file__, sys.argv[1:])


if __name__ == "__main__":
    sys.exit(main())
