#!/usr/bin/env python3
"""The Windows installer (scripts/package) under Wine: a silent install, what it put where,
the installed program starting, and a silent uninstall that takes all of it away again.

Each run has its own Wine prefix, home folder and X display, so nothing of the machine's own
is touched; Wine's menu builder is off, so the Start-menu shortcut creates no Linux menu entry.
The WebView2 runtime cannot exist under Wine: the installed program's start ends at the
missing-runtime dialog, whose window must appear.

    python3 tests/e2e/test_windows_installer.py --installer build/packages/Kalmora-Admin-1.0.0-setup.exe
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True
from harness.desktop import Xvfb  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", ".."))


def _json(*parts):
    with open(os.path.join(SOURCE, *parts), encoding="utf-8") as f:
        return json.load(f)


APP = _json("config", "app.json")
PRODUCT = APP["productName"]
IDENTIFIER = APP["identifier"]
MAKER = _json("config", "package.json")["authors"][0]
PROGRAM = _json("config", "package.json")["packageName"] + ".exe"
UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall" "\\" + IDENTIFIER
TOAST_KEY = r"HKCU\Software\Classes\AppUserModelId" "\\" + IDENTIFIER
INSTALLED_FILES = {PROGRAM, "WebView2Loader.dll", IDENTIFIER + ".png", "LICENSE.txt", "Uninstall.exe"}
INSTALLER = None


class Wine:
    """A fresh Wine prefix with its own home and display."""

    def __init__(self, workdir, display):
        self.home = os.path.join(workdir, "home")
        self.prefix = os.path.join(workdir, "prefix")
        os.makedirs(self.home)
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home,
            "USER": "kalmora",
            "LANG": "C.UTF-8",
            "DISPLAY": display,
            "WINEPREFIX": self.prefix,
            "WINEDEBUG": "-all",
            # No Mono or Gecko installation prompts, and no Linux menu entries for shortcuts.
            "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d",
        }
        self.run(["wineboot", "--init"], timeout=300)
        self.user = os.path.join(self.prefix, "drive_c", "users", self.env["USER"])

    def run(self, args, timeout=120, check=True):
        result = subprocess.run(args, env=self.env, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True, timeout=timeout)
        self.wait()
        if check and result.returncode != 0:
            raise AssertionError("%s ended with %d:\n%s" % (args, result.returncode, result.stdout))
        return result

    def wait(self):
        """Waits until every process of the prefix has ended and the registry is on disk."""
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=120)

    def start(self, args):
        return subprocess.Popen(args, env=self.env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)

    def kill(self):
        subprocess.run(["wineserver", "-k"], env=self.env, timeout=60)

    def local(self, *parts):
        return os.path.join(self.user, "AppData", "Local", *parts)

    def start_menu(self, *parts):
        return os.path.join(self.user, "AppData", "Roaming", "Microsoft", "Windows",
                            "Start Menu", "Programs", *parts)

    def values(self, key):
        """The values of a registry key as {name: text}, or None when the key is absent."""
        result = self.run(["wine", "reg", "query", key], check=False)
        if result.returncode != 0:
            return None
        values = {}
        for line in result.stdout.replace("\r", "").splitlines():
            parts = line.strip().split(None, 2)
            if len(parts) >= 2 and parts[1].startswith("REG_"):
                values[parts[0]] = parts[2] if len(parts) == 3 else ""
        return values


def _windows_path(*parts):
    return "\\".join(("C:", "users", "kalmora", "AppData") + parts)


def _window_titled(display, title, timeout=60):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = subprocess.run(["xdotool", "search", "--name", "^%s$" % title],
                               env={"DISPLAY": display}, stdout=subprocess.PIPE, text=True)
        if found.stdout.strip():
            return found.stdout.split()
        time.sleep(0.5)
    return []


class InstallerTest(unittest.TestCase):
    """One prefix for the whole life cycle: install, look, start, uninstall, look again."""

    @classmethod
    def setUpClass(cls):
        cls.workdir = tempfile.mkdtemp(prefix="kalmora-installer-")
        cls.xvfb = Xvfb(cls.workdir)
        try:
            cls.wine = Wine(cls.workdir, cls.xvfb.display)
        except BaseException:
            cls.xvfb.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.wine.kill()
        cls.xvfb.stop()
        shutil.rmtree(cls.workdir, ignore_errors=True)

    def test_life_cycle(self):
        wine = self.wine
        install_dir = wine.local("Programs", PRODUCT)
        shortcut = wine.start_menu(PRODUCT + ".lnk")
        install_path = _windows_path("Local", "Programs", PRODUCT)

        with self.subTest("silent install"):
            # Exit code 0 (checked by run): installed, and the shortcut tool gave the shortcut
            # the program's AppUserModelID (2 when it could not). Wine's shell link keeps no
            # properties, so the identifier itself cannot be read back here.
            wine.run(["wine", INSTALLER, "/S"])
            self.assertEqual(set(os.listdir(install_dir)), INSTALLED_FILES)
            self.assertTrue(os.path.isfile(shortcut), "no Start-menu shortcut")
            with open(shortcut, "rb") as f:
                link = f.read()
            target = install_path + "\\" + PROGRAM
            self.assertTrue(target.encode("utf-16-le") in link or target.encode() in link,
                            "the shortcut does not point at the installed program")

        with self.subTest("registry"):
            self.assertEqual(wine.values(TOAST_KEY), {
                "DisplayName": PRODUCT,
                "IconUri": install_path + "\\" + IDENTIFIER + ".png",
            })
            entry = wine.values(UNINSTALL_KEY)
            self.assertIsNotNone(entry, "no uninstall entry")
            self.assertEqual(entry["DisplayName"], PRODUCT)
            self.assertEqual(entry["DisplayVersion"], APP["version"])
            self.assertEqual(entry["Publisher"], MAKER)
            self.assertEqual(entry["InstallLocation"], install_path)
            self.assertEqual(entry["QuietUninstallString"],
                             '"%s\\Uninstall.exe" /S' % install_path)

        with self.subTest("the installed program starts"):
            program = wine.start(["wine", os.path.join(install_dir, PROGRAM)])
            try:
                self.assertTrue(_window_titled(wine.env["DISPLAY"], "Error"),
                                "the installed program showed no missing-runtime dialog")
            finally:
                wine.kill()
                program.wait(30)

        # The web view's profile is the user's sign-in: an uninstall leaves it alone.
        profile = wine.local(IDENTIFIER)
        os.makedirs(profile, exist_ok=True)
        with open(os.path.join(profile, "Cookies"), "w") as f:
            f.write("session")

        with self.subTest("silent uninstall"):
            wine.run(["wine", os.path.join(install_dir, "Uninstall.exe"), "/S"])
            self.assertFalse(os.path.exists(install_dir), os.listdir(install_dir)
                             if os.path.isdir(install_dir) else "")
            self.assertFalse(os.path.exists(shortcut))
            self.assertIsNone(wine.values(TOAST_KEY))
            self.assertIsNone(wine.values(UNINSTALL_KEY))
            self.assertTrue(os.path.isfile(os.path.join(profile, "Cookies")))
            # The uninstaller runs from a copy of itself in %TEMP%, which removes its own
            # file on exit; the folder around it may stay, empty, until Windows cleans up.
            temp = os.path.join(wine.user, "Temp")
            left = [os.path.join(d, f) for d, _, files in os.walk(temp) for f in files]
            self.assertEqual(left, [])


def main():
    global INSTALLER
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--installer", required=True)
    args, rest = parser.parse_known_args()
    INSTALLER = os.path.abspath(args.installer)
    if not os.path.isfile(INSTALLER):
        print("test_windows_installer: %s is missing (run scripts/package)" % INSTALLER,
              file=sys.stderr)
        return 1
    program = unittest.main(argv=[sys.argv[0]] + rest, exit=False)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
