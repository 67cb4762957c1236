#!/usr/bin/python3
"""The README's command blocks, run as printed on the installed Debian package in a booted systemd container (never
on this machine): by a user logged in with an X display, each command with the exit status the README gives for it
(0, for every command of a block), and, where the README shows beside a command what it prints, output of that shape
(digits may differ, "..." stands for anything).

Each ```sh block of README.md follows an HTML comment "<!-- readme-commands: NAME -->"; NAME says where the block
runs (PLACES below). A block without one, or with a name this test does not know, fails the test: no command gets
into the README unchecked. Commands run one by one, in the order printed, in bash (the user's shell), each in a
login session of its own; a command continued over lines with a backslash is one command.

Usage: /usr/bin/python3 readme_commands_e2e.py --build DIR --version VERSION --readme PATH --source DIR [--marks-only]
Exit status 0: passed; 1: failed; 77: skipped (no container can run here).
"""

import argparse
import functools
import glob
import os
import re
import shlex
import subprocess
import sys
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(TESTS, "EndToEnd"))
sys.path.insert(0, os.path.join(TESTS, "Support"))
sys.dont_write_bytecode = True
import e2e_support  # noqa: E402
from e2e_support import Failure, check  # noqa: E402
from systemd_container import SKIP_STATUS, Container, unavailable_reason  # noqa: E402

USER, UID = "tester", 4711
HOME = f"/home/{USER}"
# The container has its own /tmp and network namespace, so this display number is its own.
DISPLAY = ":1"
# Where the user keeps the source tree the README's install block runs in, and where the build left the package.
SOURCE = f"{HOME}/corvane-website"
# Where the user builds with make, for "--while -- make".
PROJECT = f"{HOME}/project"
# A block of an administrator's: the user may use sudo without a password while it runs, as on a machine where
# the user is its administrator.
ADMIN = "administrator"
# Commands that run until they are stopped: what they print is checked while they run.
WATCHERS = ("gdbus monitor",)
# The README's package line is built by the package test (PackageBuild) with the same command; it is not run again.
BUILT_BY_THE_PACKAGE_TEST = "cmake --workflow --preset package"

wait_for = functools.partial(e2e_support.wait_for, timeout=30.0)

# Where each block runs: the folder, whether as an administrator, and whether in the desktop (the X display named in
# the bus's activation environment, as a desktop login does, so that the bus can start the application).
PLACES = {
    "install": {"folder": SOURCE, "admin": True, "desktop": False},
    "set-up": {"folder": HOME, "admin": True, "desktop": False},
    "command line": {"folder": PROJECT, "admin": False, "desktop": True},
    "d-bus": {"folder": HOME, "admin": False, "desktop": True},
    "before removing": {"folder": HOME, "admin": False, "desktop": True},
    "removing": {"folder": HOME, "admin": True, "desktop": False},
    "after removing": {"folder": HOME, "admin": False, "desktop": False},
}


def split_comment(line):
    """(command, comment) of a shell line: the comment starts at a "#" after white space, outside quotes."""
    quote = None
    for index, character in enumerate(line):
        if quote:
            if character == quote:
                quote = None
        elif character in "'\"":
            quote = character
        elif character == "#" and (index == 0 or line[index - 1].isspace()):
            return line[:index].rstrip(), line[index + 1:].strip()
    return line.rstrip(), ""


def readme_blocks(text):
    """The README's sh blocks in order, as (place, [(command, comment)]); fails for a block without a known place."""
    blocks = []
    lines = text.splitlines()
    for number, line in enumerate(lines):
        if line.strip() != "```sh":
            continue
        marker = re.fullmatch(r"<!-- readme-commands: (.+) -->", lines[number - 1].strip()) if number else None
        check(marker and marker.group(1) in PLACES,
              f"README.md line {number + 1}: a sh block without a known readme-commands marker above it")
        commands = []
        pending = ""
        for body in lines[number + 1:]:
            if body.strip() == "```":
                break
            command, comment = split_comment(body)
            if command.endswith("\\"):
                pending += command[:-1].strip() + " "
                continue
            commands.append(((pending + command.strip()).strip(), comment))
            pending = ""
        blocks.append((marker.group(1), commands))
    return blocks


def printed_shape(comment):
    """A pattern for output the comment shows, or None when the comment says what the command does instead."""
    if not re.match(r"(On|Off)\b|\{", comment):
        return None
    pattern = ""
    for part in re.split(r"(\.\.\.|\d+)", comment):
        pattern += ".*" if part == "..." else r"\d+" if part.isdigit() else re.escape(part)
    return re.compile(pattern)


class Session:
    """The package installed in one booted container, used by one logged-in user as the README says."""

    def __init__(self, box, source):
        self.box = box
        self.source = source

    def root(self, *command, check=True):
        return self.box.run(list(command), capture=True, check=check).stdout

    def exists(self, path):
        return self.box.run(["test", "-e", path], check=False).returncode == 0

    def as_user(self, command, folder=HOME, timeout=None):
        """Runs a shell command line as the user, as typed in a terminal of the desktop, answering yes where it
        asks (apt does, before it removes a package); the completed process."""
        return self.box.run_as_user(USER, ["bash", "-c", f"cd {shlex.quote(folder)} && {command}"],
                                    env={"DISPLAY": DISPLAY, "LANG": "C.UTF-8", "TZ": "UTC"}, check=False,
                                    capture=True, input="y\n", timeout=timeout)

    def log_in(self, debs):
        """The user, logged in as a desktop login leaves them: a session that lasts, an X display, the display in
        the bus's activation environment; the source tree with the built packages, and a project to make."""
        self.box.add_user(USER, UID, groups=["sudo"])
        self.box.start_as_user(USER, ["sleep", "infinity"], unit="login-holder.service")
        wait_for("the user's manager", lambda: self.root("systemctl", "is-active", f"user@{UID}.service",
                                                       check=False).strip() == "active")
        self.box.start_as_user(USER, ["Xvfb", DISPLAY, "-screen", "0", "800x600x24", "-nolisten", "tcp"],
                               unit="corvane-xvfb.service", log="/tmp/xvfb.log")
        wait_for("the X display", lambda: self.exists("/tmp/.X11-unix/X1"))
        done = self.as_user("dbus-update-activation-environment --systemd DISPLAY")
        check(done.returncode == 0, f"the activation environment: {done.stderr}")
        for deb in debs:
            self.box.copy_in(deb, f"{SOURCE}/build/package/{os.path.basename(deb)}")
        self.box.copy_in(os.path.join(self.source, "scripts", "install-deps.sh"), f"{SOURCE}/scripts/install-deps.sh",
                         mode=0o755)
        self.box.write_file(f"{PROJECT}/Makefile", "all:\n\t@true\n")
        self.root("chown", "-R", f"{USER}:{USER}", SOURCE, PROJECT)

    def administrator(self, allowed):
        """Lets the user run sudo without a password, or takes that away again."""
        rule = f"/etc/sudoers.d/00-{ADMIN}"
        if allowed:
            self.box.write_file(rule, f"{USER} ALL=(ALL:ALL) NOPASSWD: ALL\n", mode=0o440)
        else:
            self.root("rm", "-f", rule)

    def run_block(self, place, commands):
        where = PLACES[place]
        if where["admin"]:
            self.administrator(True)
        try:
            for command, comment in commands:
                self.run_command(place, where, command, comment)
        finally:
            if where["admin"]:
                self.administrator(False)

    def run_command(self, place, where, command, comment):
        if command == BUILT_BY_THE_PACKAGE_TEST:
            print(f"[{place}] {command}: built by PackageBuild with this command")
            return
        if command.startswith(WATCHERS):
            self.run_watcher(place, command)
            return
        done = self.as_user(command, where["folder"], timeout=300)
        check(done.returncode == 0, f"[{place}] {command}: status {done.returncode}, said {done.stderr.strip()!r}")
        shape = printed_shape(comment)
        if shape:
            check(shape.fullmatch(done.stdout.strip()),
                  f"[{place}] {command} printed {done.stdout.strip()!r}, the README shows {comment!r}")
        print(f"[{place}] {command}: 0" + (f", printed {done.stdout.strip()!r}" if shape else ""))

    def run_watcher(self, place, command):
        """A command that runs until interrupted: it runs, and shows the change the README says it shows."""
        log = "/tmp/watcher.log"
        self.box.start_as_user(USER, ["bash", "-c", command], unit="readme-watcher.service", log=log,
                               env={"DISPLAY": DISPLAY})
        wait_for(f"{command} to run", lambda: self.box.main_pid("readme-watcher.service"))
        try:
            # The watcher is subscribed once the bus knows its match rule; a change before that would go unseen, so
            # changes are made until one shows.
            def shown():
                self.as_user("busctl --user call com.quenmoor.CorvaneWebsite /com/quenmoor/CorvaneWebsite "
                             "com.quenmoor.CorvaneWebsite1 Start x 60")
                self.as_user("busctl --user call com.quenmoor.CorvaneWebsite /com/quenmoor/CorvaneWebsite "
                             "com.quenmoor.CorvaneWebsite1 Stop")
                return "PropertiesChanged" in self.root("cat", log, check=False)

            wait_for(f"{command} to show PropertiesChanged", shown)
            check(self.box.main_pid("readme-watcher.service"), f"[{place}] {command} ended by itself")
        finally:
            self.root("systemctl", "stop", "readme-watcher.service", check=False)
        print(f"[{place}] {command}: runs, and shows PropertiesChanged as the session changes")

    def instance(self):
        """The process ids of the installed program running in the container."""
        return self.root("pgrep", "-x", "CorvaneWebsite", check=False).split()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--readme", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--marks-only", action="store_true", help="only check that every block is marked")
    args = parser.parse_args()
    try:
        with open(args.readme) as file:
            blocks = readme_blocks(file.read())
        check([place for place, _ in blocks] == list(PLACES), f"the README's blocks are {[p for p, _ in blocks]}")
    except Failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        return 1
    if args.marks_only:
        print(f"{len(blocks)} sh blocks, each marked with where it runs")
        return 0
    if reason := unavailable_reason():
        print(f"skipped: {reason}")
        return SKIP_STATUS
    debs = glob.glob(os.path.join(args.build, f"corvane-website_{args.version}_*.deb"))
    check(len(debs) == 1, f"expected one package for {args.version} in {args.build}: {debs}")
    extensions = glob.glob(os.path.join(args.build, f"gnome-shell-extension-corvane-website_{args.version}_all.deb"))
    check(len(extensions) == 1, f"expected the GNOME Shell extension's package in {args.build}: {extensions}")

    box = Container()
    session = Session(box, args.source)
    try:
        box.boot()
        session.log_in(debs + extensions)
        for place, commands in blocks:
            session.run_block(place, commands)
            if place == "before removing":
                # The README asks to quit first; an instance left running is what removal must deal with.
                check(session.instance(), "no instance runs before the package is removed")
        # What the README's blocks leave: no program, no instance, nothing of it in the user's home.
        check(not session.instance(), f"an instance runs after removal: {session.instance()}")
        check(not session.exists("/usr/bin/CorvaneWebsite"), "the program is still installed")
        for path in (".config/systemd/user/com.quenmoor.CorvaneWebsite.watchdog.timer",
                     ".config/autostart/com.quenmoor.CorvaneWebsite.desktop", ".config/quenmoor/CorvaneWebsite.conf",
                     ".local/share/quenmoor/CorvaneWebsite"):
            check(not session.exists(f"{HOME}/{path}"), f"~/{path} is left")
    except Failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        return 1
    except Exception:  # noqa: BLE001 - any other error fails the test as well, with its trace
        traceback.print_exc()
        return 1
    finally:
        box.poweroff()
    print("every command block of the README ran as printed on the installed package")
    return 0


if __name__ == "__main__":
    sys.exit(main())
