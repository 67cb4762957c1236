#!/usr/bin/python3
"""The Debian package in a booted systemd container (never on this machine): installed, it puts the launcher
entry, the manual page and the helper in place and the program runs for a logged-in user; upgraded to a higher
version and removed while closed-lid mode holds the sleep flag, it gives the flag back and stops the guard first;
purged, it leaves nothing of its own but keeps the user's settings.

Exit status 0: passed; 1: failed; 77: skipped (no container can run here).
"""

import argparse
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
from e2e_support import check  # noqa: E402
from systemd_container import SKIP_STATUS, Container, unavailable_reason  # noqa: E402

USER, UID = "tester", 4711
HELPER = "/usr/libexec/corvane-website-sleep-flag"
GUARD = "corvane-website-sleep-guard.service"
SUDOERS_EXAMPLE = "/usr/share/doc/corvane-website/examples/sudoers/corvane-website"
SETTINGS = f"/home/{USER}/.config/quenmoor/CorvaneWebsite.conf"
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


def installed_version(box):
    return state(box, "dpkg-query", "--showformat=${Version} ${Status}", "--show", "corvane-website")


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

    with tempfile.TemporaryDirectory() as folder:
        upgrade, higher = higher_version_of(debs[0], args.version, folder)
        box = Container()
        try:
            box.boot()
            box.copy_in(debs[0], "/root/first.deb")
            box.copy_in(upgrade, "/root/second.deb")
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

            # Remove while the flag is held.
            set_flag_as_user(box)
            box.run(["dpkg", "--remove", "corvane-website"], capture=True)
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
