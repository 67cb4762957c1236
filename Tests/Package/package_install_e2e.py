#!/usr/bin/python3
"""The Debian packages in a booted systemd container (never on this machine): installed, the application's puts the
launcher entry, the manual page and the helper in place and the program runs for a logged-in user, and the GNOME
Shell extension's puts the extension where GNOME Shell finds it; the extension is removed cleanly; upgraded to a
higher version while closed-lid mode holds the sleep flag, the application gives the flag back and stops the guard
first; removed while the user's instance runs with closed-lid mode, it ends the instance, which gives back all it
held; purged, it leaves nothing of its own but keeps the user's settings.

Exit status 0: passed; 1: failed; 77: skipped (no container can run here).
"""

import argparse
import functools
import glob
import os
import subprocess
import sys
import tempfile
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(TESTS, "EndToEnd"))
sys.path.insert(0, os.path.join(TESTS, "Support"))
sys.dont_write_bytecode = True
import e2e_support  # noqa: E402
from e2e_support import check  # noqa: E402
from systemd_container import SKIP_STATUS, Container, unavailable_reason  # noqa: E402

USER, UID = "tester", 4711
APP_UNIT = "corvane-app.service"
AGENT_TIMER = "com.quenmoor.CorvaneWebsite.watchdog.timer"
# The container has its own /tmp and network namespace, so this display number is its own.
DISPLAY = ":1"
HELPER = "/usr/libexec/corvane-website-sleep-flag"
GUARD = "corvane-website-sleep-guard.service"
SUDOERS_EXAMPLE = "/usr/share/doc/corvane-website/examples/sudoers/corvane-website"
SETTINGS = f"/home/{USER}/.config/quenmoor/CorvaneWebsite.conf"
wait_for = functools.partial(e2e_support.wait_for, timeout=30.0)
EXTENSION_PACKAGE = "gnome-shell-extension-corvane-website"
EXTENSION = "/usr/share/gnome-shell/extensions/corvane-website@quenmoor.com"
PACKAGED = ["/usr/bin/CorvaneWebsite", "/usr/bin/CorvaneWatchdog", HELPER,
            "/usr/share/applications/com.quenmoor.CorvaneWebsite.desktop",
            "/usr/share/man/man1/CorvaneWebsite.1.gz", "/usr/share/doc/corvane-website/copyright"]


def higher_version_of(deb, version, folder):
    """The same package under a higher version, as the next release would be."""
    tree = os.path.join(folder, "tree")
    subprocess.run(["dpkg-deb", "--raw-extract", deb, tree], check=True)
    control = os.path.join(tree, "DEBIAN", "control")
    with open(control) as file:
        text = file.read()
    higher = version + ".1"
    with open(control, "w") as file:
        file.write(text.replace(f"Version: {version}\n", f"Version: {higher}\n"))
    out = os.path.join(folder, f"corvane-website_{higher}.deb")
    subprocess.run(["dpkg-deb", "--root-owner-group", "--build", tree, out], check=True, capture_output=True)
    return out, higher


def state(box, *command):
    return box.run(list(command), check=False, capture=True).stdout.strip()


def flag_is_set(box):
    return state(box, "systemctl", "is-enabled", "suspend.target") == "masked-runtime"


def guard_is_active(box):
    return state(box, "systemctl", "is-active", GUARD) == "active"


def set_flag_as_user(box):
    # Exactly the command the application runs for closed-lid mode, through the installed sudoers example.
    box.run_as_user(USER, ["/usr/bin/sudo", "-n", HELPER, "1"], capture=True)
    check(flag_is_set(box), "the helper did not mask suspend.target")
    check(guard_is_active(box), "the helper started no guard")


def app_inhibitors(box):
    """The logind inhibitors the application holds, as systemd-inhibit lists them."""
    listed = state(box, "systemd-inhibit", "--list", "--no-legend", "--no-pager")
    return [line for line in listed.splitlines() if "Corvane" in line]


def start_instance(box):
    """The user's desktop and the installed application in it, with closed-lid mode on at launch; returns once it
    holds the flag and its inhibitor."""
    box.start_as_user(USER, ["Xvfb", DISPLAY, "-screen", "0", "800x600x24", "-nolisten", "tcp"],
                      unit="corvane-xvfb.service", log="/tmp/xvfb.log")
    wait_for("the X display", lambda: box.run(["test", "-e", "/tmp/.X11-unix/X1"], check=False).returncode == 0)
    box.run_as_user(USER, ["sh", "-c", f"printf '[General]\\nlaunchBehavior=alwaysOn\\npreventClosedLidSleep=true\\n'"
                                       f" > {SETTINGS}"])
    box.start_as_user(USER, ["CorvaneWebsite"], unit=APP_UNIT, log="/tmp/app.log",
                      env={"DISPLAY": DISPLAY, "LANG": "C.UTF-8"})
    wait_for("the instance to hold the flag", lambda: flag_is_set(box))
    wait_for("the instance's inhibitor", lambda: app_inhibitors(box))


def installed_version(box, package="corvane-website"):
    return state(box, "dpkg-query", "--showformat=${Version} ${Status}", "--show", package)


def icon_cached(box):
    """True when GTK's cache of the hicolor icon theme lists the stopped cup's symbolic icon."""
    found = box.run(["grep", "-c", "com.quenmoor.CorvaneWebsite.cup.and.saucer-symbolic",
                     "/usr/share/icons/hicolor/icon-theme.cache"], check=False, capture=True)
    return found.returncode == 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--version", required=True)
    args = parser.parse_args()
    if reason := unavailable_reason():
        print(f"skipped: {reason}")
        return SKIP_STATUS
    debs = glob.glob(os.path.join(args.build, f"corvane-website_{args.version}_*.deb"))
    check(len(debs) == 1, f"expected one package for {args.version} in {args.build}: {debs}")
    extensions = glob.glob(os.path.join(args.build, f"{EXTENSION_PACKAGE}_{args.version}_all.deb"))
    check(len(extensions) == 1, f"expected one extension package for {args.version} in {args.build}: {extensions}")

    with tempfile.TemporaryDirectory() as folder:
        upgrade, higher = higher_version_of(debs[0], args.version, folder)
        box = Container()
        try:
            box.boot()
            box.copy_in(debs[0], "/root/first.deb")
            box.copy_in(upgrade, "/root/second.deb")
            box.copy_in(extensions[0], "/root/extension.deb")
            box.add_user(USER, UID, groups=["sudo"])
            # The user stays logged in throughout, as a desktop session would: the guard is bound to the manager.
            box.start_as_user(USER, ["sleep", "infinity"], unit="login-holder.service")

            # Install: files in place, and the program runs as the user.
            box.run(["dpkg", "--install", "/root/first.deb"], capture=True)
            check(installed_version(box) == f"{args.version} install ok installed", installed_version(box))
            for path in PACKAGED:
                check(box.run(["test", "-f", path], check=False).returncode == 0, f"{path} missing after install")
            helper = state(box, "stat", "--format=%U:%G %a", HELPER)
            check(helper == "root:root 755", f"helper is {helper}")
            check(state(box, "man", "--where", "CorvaneWebsite") == "/usr/share/man/man1/CorvaneWebsite.1.gz",
                  "man does not find the manual page")
            check(icon_cached(box), "the hicolor icon cache does not list the panel symbols after install")
            shown = box.run_as_user(USER, ["CorvaneWebsite", "--version"], capture=True).stdout
            check(args.version in shown, f"--version said {shown!r}")

            # The extension beside it, where GNOME Shell looks for system-wide extensions; removed, it leaves
            # nothing behind and the application stays.
            box.run(["dpkg", "--install", "/root/extension.deb"], capture=True)
            check(installed_version(box, EXTENSION_PACKAGE) == f"{args.version} install ok installed",
                  installed_version(box, EXTENSION_PACKAGE))
            for name in ("metadata.json", "extension.js", "logic.js", "indicator.js", "texts.json"):
                check(box.run(["test", "-f", f"{EXTENSION}/{name}"], check=False).returncode == 0,
                      f"{EXTENSION}/{name} missing after install")
            box.run(["dpkg", "--purge", EXTENSION_PACKAGE], capture=True)
            for path in (EXTENSION, f"/usr/share/doc/{EXTENSION_PACKAGE}"):
                check(box.run(["test", "-e", path], check=False).returncode == 1, f"{path} left after removal")
            check(installed_version(box) == f"{args.version} install ok installed", "the application went too")

            # The closed-lid set-up the README gives, then the user's settings, which removal must leave alone.
            box.run(["sh", "-c", f"visudo -cf {SUDOERS_EXAMPLE} && install -m 0440 {SUDOERS_EXAMPLE} /etc/sudoers.d/"],
                    capture=True)
            box.run_as_user(USER, ["sh", "-c", f"mkdir -p {os.path.dirname(SETTINGS)} && "
                                               f"printf '[General]\\npreventClosedLidSleep=true\\n' > {SETTINGS}"])

            # Upgrade while the flag is held: the old version's prerm gives it back first.
            set_flag_as_user(box)
            box.run(["dpkg", "--install", "/root/second.deb"], capture=True)
            check(installed_version(box) == f"{higher} install ok installed", installed_version(box))
            check(not flag_is_set(box), "suspend.target is still masked after the upgrade")
            check(not guard_is_active(box), "the guard still runs after the upgrade")
            check(box.run(["test", "-x", HELPER], check=False).returncode == 0, "the upgrade lost the helper")

            # Remove while the user's instance runs and holds the flag: removal ends it, as a quit would, so that
            # it gives back everything it held while its helper is still there.
            start_instance(box)
            box.run(["dpkg", "--remove", "corvane-website"], capture=True)
            check(box.main_pid(APP_UNIT) == 0, "the instance still runs after removal")
            check(not app_inhibitors(box), f"inhibitors still held after removal: {app_inhibitors(box)}")
            timer = box.run_as_user(USER, ["systemctl", "--user", "is-enabled", AGENT_TIMER], check=False,
                                    capture=True).stdout.strip()
            check(timer != "enabled", f"the user's watchdog timer is {timer} after removal")
            check(not flag_is_set(box), "suspend.target is still masked after removal")
            check(state(box, "systemctl", "is-enabled", "sleep.target") != "masked-runtime", "sleep.target masked")
            check(not guard_is_active(box), "the guard still runs after removal")
            check(box.run(["test", "-e", "/usr/bin/CorvaneWebsite"], check=False).returncode == 1,
                  "the program is still there after removal")
            check(not icon_cached(box), "the hicolor icon cache still lists the panel symbols after removal")

            # Purge: nothing of the package is left; the user's settings are.
            box.run(["dpkg", "--purge", "corvane-website"], capture=True)
            check(installed_version(box) in ("", "unknown ok not-installed"), installed_version(box))
            for path in PACKAGED + ["/usr/share/doc/corvane-website", "/run/corvane-website/sleep-flag"]:
                check(box.run(["test", "-e", path], check=False).returncode == 1, f"{path} left after purge")
            check(box.run(["test", "-f", SETTINGS], check=False).returncode == 0, "the user's settings were removed")
        except Exception as error:
            traceback.print_exc()
            if isinstance(error, subprocess.CalledProcessError):
                print(f"output: {error.stdout}\nerrors: {error.stderr}")
            return 1
        finally:
            box.poweroff()
    print("install, upgrade, removal and purge passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
