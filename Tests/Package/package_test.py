#!/usr/bin/python3
"""Checks the Debian packages that "cmake --workflow --preset package" wrote, the application's and the GNOME Shell
extension's: their control fields, that each holds exactly what the install rules install for its component, with
root-owned files and the helper safe for a sudoers rule, and that the programs carry the package's own paths. Runs
lintian on them when lintian is installed."""

import argparse
import glob
import gzip
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import unittest

ARGS = None
HELPER = "/usr/libexec/corvane-website-sleep-flag"
DOC = "/usr/share/doc/corvane-website"
# The tray application, which the program loads only to run the tray, and the Wayland window lists, which the tray
# loads only in a Wayland session.
MODULE_DIR = ("/usr/lib/" + subprocess.run(["dpkg-architecture", "-qDEB_HOST_MULTIARCH"], check=True,
                                            capture_output=True, text=True).stdout.strip() + "/CorvaneWebsite")
TRAY_MODULE = MODULE_DIR + "/corvane-website-tray.so"
WAYLAND_MODULE = MODULE_DIR + "/corvane-website-wayland.so"
REQUIRED = {
    "/usr/bin/CorvaneWebsite": 0o755,
    "/usr/bin/CorvaneWatchdog": 0o755,
    HELPER: 0o755,
    TRAY_MODULE: 0o644,
    WAYLAND_MODULE: 0o644,
    "/usr/share/applications/com.quenmoor.CorvaneWebsite.desktop": 0o644,
    "/usr/share/icons/hicolor/scalable/apps/com.quenmoor.CorvaneWebsite.svg": 0o644,
    "/usr/share/icons/hicolor/scalable/apps/com.quenmoor.CorvaneWebsite.cup.and.saucer-symbolic.svg": 0o644,
    "/usr/share/man/man1/CorvaneWebsite.1.gz": 0o644,
    "/usr/share/man/man1/CorvaneWatchdog.1.gz": 0o644,
    "/usr/share/man/man8/corvane-website-sleep-flag.8.gz": 0o644,
    "/usr/share/dbus-1/interfaces/com.quenmoor.CorvaneWebsite1.xml": 0o644,
    "/usr/share/dbus-1/services/com.quenmoor.CorvaneWebsite.service": 0o644,
    DOC + "/examples/sudoers/corvane-website": 0o644,
    DOC + "/copyright": 0o644,
    DOC + "/changelog.gz": 0o644,
    DOC + "/README.md": 0o644,
}


EXTENSION_PACKAGE = "gnome-shell-extension-corvane-website"
EXTENSION = "/usr/share/gnome-shell/extensions/corvane-website@quenmoor.com"
EXTENSION_FILES = ["metadata.json", "extension.js", "logic.js", "indicator.js", "texts.json", "stylesheet.css",
                   "icons/cup.and.saucer-symbolic.svg", "icons/cup.and.saucer.fill-symbolic.svg",
                   "icons/cup.and.heat.waves.fill-symbolic.svg"]


def run(*command, **options):
    return subprocess.run(command, check=True, capture_output=True, **options)


def package_path(name="corvane-website"):
    debs = sorted(glob.glob(os.path.join(ARGS.build, f"{name}_{ARGS.version}_*.deb")))
    if len(debs) != 1:
        raise SystemExit(f"expected one package {name} in {ARGS.build}, found {debs}")
    return debs[0]


def installed_files(component):
    """The files the install rules put in place for one component."""
    with tempfile.TemporaryDirectory() as root:
        run("cmake", "--install", ARGS.build, "--component", component, env=dict(os.environ, DESTDIR=root))
        installed = set()
        for folder, _, files in os.walk(root):
            for name in files:
                installed.add("/" + os.path.relpath(os.path.join(folder, name), root))
    return installed


def lintian_errors(deb):
    """lintian's verdict on a package, or None when lintian is not installed."""
    if not shutil.which("lintian"):
        return None
    result = subprocess.run(["lintian", "--fail-on", "error", "--no-tag-display-limit", deb],
                            capture_output=True, text=True)
    sys.stderr.write(result.stdout)
    return result


def control_fields(deb):
    text = run("dpkg-deb", "--field", deb).stdout.decode()
    fields, name = {}, None
    for line in text.splitlines():
        if line.startswith((" ", "\t")) and name:
            fields[name] += "\n" + line
        else:
            name, _, value = line.partition(":")
            fields[name] = value.strip()
    return fields


def data_members(deb):
    data = run("dpkg-deb", "--fsys-tarfile", deb).stdout
    archive = tarfile.open(fileobj=io.BytesIO(data))
    members = {}
    for member in archive.getmembers():
        path = "/" + member.name.lstrip("./")
        members[path.rstrip("/") or "/"] = member
    return archive, members


class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.deb = package_path()
        cls.fields = control_fields(cls.deb)
        cls.archive, cls.members = data_members(cls.deb)

    def read(self, path):
        return self.archive.extractfile(self.members[path]).read()

    def test_control_fields(self):
        f = self.fields
        self.assertEqual(f["Package"], "corvane-website")
        self.assertEqual(f["Version"], ARGS.version)
        self.assertEqual(f["Architecture"], run("dpkg", "--print-architecture").stdout.decode().strip())
        self.assertEqual(f["Section"], "utils")
        self.assertEqual(f["Priority"], "optional")
        self.assertRegex(f["Maintainer"], r"^[^<>]+ <[^<>@]+@[^<>]+>$")
        self.assertTrue(f["Description"].splitlines()[0].strip(), "the description needs a summary line")
        self.assertGreater(len(f["Description"].splitlines()), 1, "the description needs an extended part")
        # Computed from the binaries: the C library and Qt's libraries with their versions.
        depends = [d.strip() for d in f["Depends"].split(",")]
        for library in ("libc6", "libqt6core6", "libqt6widgets6", "libqt6dbus6"):
            self.assertTrue(any(re.match(library + r"(:\w+)? \(>= ", d) for d in depends), (library, depends))
        self.assertIn("qt6-qpa-plugins", depends)
        # The libraries of optional features, loaded only when used: the Wayland module's come from its own
        # binary, the sound server's client library and the X screen saver extension's are opened by name.
        for library in ("libwayland-client0", "libqt6network6", "libpulse0", "libxss1"):
            self.assertTrue(any(re.match(library + r"(:\w+)?( \(>= |$)", d) for d in depends), (library, depends))
        recommends = [d.strip() for d in f.get("Recommends", "").split(",")]
        for package in ("sudo", "systemd"):
            self.assertTrue(package in recommends or package in depends, package)

    def test_files_and_modes(self):
        for path, mode in REQUIRED.items():
            with self.subTest(path=path):
                self.assertIn(path, self.members)
                member = self.members[path]
                self.assertTrue(member.isfile(), path)
                self.assertEqual(member.mode & 0o7777, mode, path)

    def test_everything_root_owned_and_nothing_writable_by_others(self):
        for path, member in self.members.items():
            with self.subTest(path=path):
                self.assertEqual((member.uid, member.gid), (0, 0), path)
                self.assertEqual(member.mode & 0o6022, 0, f"{path}: {oct(member.mode)}")
                self.assertTrue(path in ("/", "/usr") or path.startswith("/usr/"), path)
                self.assertFalse(path.startswith("/usr/local"), path)

    def test_helper_folders_are_safe_for_the_sudoers_rule(self):
        # sudo runs the helper as root without a password: every folder above it must be root's alone.
        folder = os.path.dirname(HELPER)
        while folder != "/":
            with self.subTest(folder=folder):
                member = self.members.get(folder)
                self.assertIsNotNone(member, folder)
                self.assertTrue(member.isdir())
                self.assertEqual((member.uid, member.gid, member.mode & 0o7777), (0, 0, 0o755), folder)
            folder = os.path.dirname(folder)

    def test_programs_and_example_name_the_packaged_helper(self):
        # A package made from a tree configured for another place would run a helper that is not there.
        self.assertIn(HELPER.encode() + b" 1", self.read(DOC + "/examples/sudoers/corvane-website"))
        for program in (TRAY_MODULE, "/usr/bin/CorvaneWatchdog", HELPER):
            content = self.read(program)
            self.assertTrue(HELPER.encode() in content, f"{program} does not name {HELPER}")
            self.assertFalse(b"/usr/local/" in content, f"{program} names a place under /usr/local")
        # The program runs no helper itself: it loads the tray module, which must be where the package puts it.
        front = self.read("/usr/bin/CorvaneWebsite")
        self.assertIn(TRAY_MODULE.encode(), front)
        self.assertFalse(b"/usr/local/" in front, "/usr/bin/CorvaneWebsite names a place under /usr/local")

    def test_changelog_names_this_version(self):
        first = gzip.decompress(self.read(DOC + "/changelog.gz")).decode().splitlines()[0]
        self.assertRegex(first, r"^corvane-website \(" + re.escape(ARGS.version) + r"\) ")

    def test_desktop_entry_is_valid(self):
        if not shutil.which("desktop-file-validate"):
            self.skipTest("desktop-file-validate is not installed")
        with tempfile.NamedTemporaryFile(suffix=".desktop") as entry:
            entry.write(self.read("/usr/share/applications/com.quenmoor.CorvaneWebsite.desktop"))
            entry.flush()
            result = subprocess.run(["desktop-file-validate", entry.name], capture_output=True, text=True)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_prerm_gives_the_flag_back(self):
        with tempfile.TemporaryDirectory() as control:
            run("dpkg-deb", "--control", self.deb, control)
            prerm = os.path.join(control, "prerm")
            self.assertEqual(os.stat(prerm).st_mode & 0o7777, 0o755)
            run("sh", "-n", prerm)
            with open(prerm) as file:
                text = file.read()
            self.assertIn("helper=" + HELPER + "\n", text)
            self.assertIn("corvane-website-sleep-guard.service", text)
            self.assertNotIn("@", text)

    def test_icon_cache_is_made_again_on_install_and_removal(self):
        with tempfile.TemporaryDirectory() as control:
            run("dpkg-deb", "--control", self.deb, control)
            for name in ("postinst", "postrm"):
                script = os.path.join(control, name)
                self.assertEqual(os.stat(script).st_mode & 0o7777, 0o755)
                run("sh", "-n", script)
                with open(script) as file:
                    self.assertIn("update-icon-caches /usr/share/icons/hicolor", file.read())

    def test_holds_exactly_what_the_install_rules_install(self):
        packaged = {path for path, member in self.members.items() if not member.isdir()}
        self.assertEqual(packaged, installed_files("application"))
        self.assertFalse(any(path.startswith("/usr/share/gnome-shell/") for path in packaged))

    def test_lintian_finds_no_errors(self):
        result = lintian_errors(self.deb)
        if result is None:
            self.skipTest("lintian is not installed")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)


class ExtensionPackageTest(unittest.TestCase):
    """The GNOME Shell extension's package: plain files for GNOME Shell 43 and 44, beside the application."""

    @classmethod
    def setUpClass(cls):
        cls.deb = package_path(EXTENSION_PACKAGE)
        cls.fields = control_fields(cls.deb)
        cls.archive, cls.members = data_members(cls.deb)

    def test_control_fields(self):
        f = self.fields
        self.assertEqual(f["Package"], EXTENSION_PACKAGE)
        self.assertEqual(f["Version"], ARGS.version)
        self.assertEqual(f["Architecture"], "all")
        self.assertEqual(f["Section"], "gnome")
        self.assertTrue(f["Description"].splitlines()[0].strip())
        self.assertGreater(len(f["Description"].splitlines()), 1)
        depends = [d.strip() for d in f["Depends"].split(",")]
        self.assertIn("gnome-shell (>= 43)", depends)
        self.assertIn("gnome-shell (<< 45)", depends)
        self.assertIn(f"corvane-website (>= {ARGS.version})", depends)

    def test_the_extension_for_the_shell_of_debian_12(self):
        for name in EXTENSION_FILES:
            with self.subTest(name=name):
                member = self.members.get(f"{EXTENSION}/{name}")
                self.assertIsNotNone(member, name)
                self.assertTrue(member.isfile())
                self.assertEqual(member.mode & 0o7777, 0o644, name)
        metadata = json.loads(self.archive.extractfile(self.members[f"{EXTENSION}/metadata.json"]).read())
        self.assertEqual(metadata["uuid"], "corvane-website@quenmoor.com")
        self.assertEqual(metadata["shell-version"], ["43", "44"])
        self.assertEqual(metadata["version-name"], ARGS.version)
        # The GNOME 43 build loads through imports: no module syntax in it.
        entry = self.archive.extractfile(self.members[f"{EXTENSION}/extension.js"]).read().decode()
        self.assertIn("function init(", entry)
        self.assertNotIn("export ", entry)

    def test_holds_exactly_what_the_install_rules_install(self):
        packaged = {path for path, member in self.members.items() if not member.isdir()}
        self.assertEqual(packaged, installed_files("gnome_shell_extension"))
        for path, member in self.members.items():
            with self.subTest(path=path):
                self.assertEqual((member.uid, member.gid), (0, 0), path)
                self.assertEqual(member.mode & 0o6022, 0, f"{path}: {oct(member.mode)}")

    def test_lintian_finds_no_errors(self):
        result = lintian_errors(self.deb)
        if result is None:
            self.skipTest("lintian is not installed")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, help="the package build tree")
    parser.add_argument("--version", required=True, help="the version the package must carry")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
