"""Runs Windows programs of the build under Wine on a throwaway X display.

Each test script gets the paths of the program and of the Windows-side helpers on its command
line (see CMakeLists.txt). WineDesktop starts Xvfb and makes throwaway user folders whose
default handler for web addresses is the recorder of the Linux end-to-end harness
(tests/e2e/harness/desktop.py): Wine hands an address opened through the shell to the Linux
default handler, so the recorder's log shows what a click on a link opened. Programs run
through cmake/windows/wine-run, in a Wine prefix of their own beside the build tree's
(wineprefix-desktop/): Wine's desktop process lives as long as the prefix's wine server and
keeps the display it was started with, so the server is ended with each WineDesktop, and the
display-less unit tests, which use the other prefix, can run at the same time.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "e2e"))

from harness.desktop import UserDirs, Xvfb  # noqa: E402

ARGS = None

# The fail-fast termination's exit code; Wine's own exit status keeps its low byte.
FAIL_FAST = 0xC0000409


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for name in ("--program", "--launcher", "--probe", "--wine-run"):
        parser.add_argument(name, required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)


def windows_path(path):
    """The path of a Linux file as Wine's Z: drive shows it."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def build_tree(path):
    directory = os.path.dirname(os.path.abspath(path))
    while directory != "/" and not os.path.exists(os.path.join(directory, "CMakeCache.txt")):
        directory = os.path.dirname(directory)
    return directory


class WineDesktop:
    def __init__(self, screen=None):
        self.root = tempfile.mkdtemp(prefix="kalmora-wine-")
        self.xvfb = Xvfb(self.root) if screen is None else Xvfb(self.root, size=screen)
        self.user = UserDirs(self.root)
        self.env = dict(os.environ)
        self.env.pop("KALMORA_URL", None)
        self.env.update(self.user.env())
        self.env["DISPLAY"] = self.xvfb.display
        self.env["KALMORA_WINEPREFIX"] = os.path.join(build_tree(ARGS.program),
                                                      "wineprefix-desktop")
        self._end_wine_server()  # one left from an interrupted run would keep its display

    def _end_wine_server(self):
        if os.path.exists(os.path.join(self.env["KALMORA_WINEPREFIX"], "system.reg")):
            subprocess.run(["wineserver", "-k"], env=dict(self.env,
                           WINEPREFIX=self.env["KALMORA_WINEPREFIX"]),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def close(self):
        self._end_wine_server()
        self.xvfb.stop()
        shutil.rmtree(self.root, ignore_errors=True)

    def run(self, program, *args, timeout=120):
        return subprocess.run([ARGS.wine_run, program, *args], env=self.env, timeout=timeout,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    def start(self, program, *args, stderr_path):
        with open(stderr_path, "w") as err:
            return subprocess.Popen([ARGS.wine_run, program, *args], env=self.env,
                                    stdout=subprocess.DEVNULL, stderr=err)

    def x_window(self, name_regex, timeout=90.0):
        """The X id of the first window whose name matches, waiting for it to show."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name_regex],
                                   env=self.env, stdout=subprocess.PIPE, text=True)
            ids = found.stdout.split()
            if ids:
                return ids[0]
            time.sleep(0.3)
        return None
