"""Per-process test environment and the unittest entry point for end-to-end tests.

A test script calls main(); it re-executes itself in private namespaces (exit code 77, which
CTest reports as skipped, when that is impossible), builds one Environment — network, trust,
fixture server, display, session bus, notification daemon — runs the unittest cases and tears
the environment down. Cases reach it through E2ETestCase.
"""

import argparse
import contextlib
import os
import shutil
import sys
import tempfile
import unittest

from . import sandbox
from .desktop import Notifications, SessionBus, UserDirs, Xvfb
from .fixture_server import FixtureServer
from .program import UNSET, Program

ENV = None
ARGS = None


class Environment:
    def __init__(self, program=None, keep=False):
        self.program = program
        self.keep = keep
        self.workdir = tempfile.mkdtemp(prefix="kalmora-e2e-")
        self._user_dirs = 0
        self.server = self.xvfb = self.bus = self.notifications = None
        try:
            self.certs = sandbox.prepare_network(self.workdir)
            self.server = FixtureServer(self.certs["cert"], self.certs["key"]).start()
            self.xvfb = Xvfb(self.workdir)
            self.bus = SessionBus(self.workdir)
            self.notifications = Notifications(self.workdir, self.base_env())
        except BaseException:
            self.close()
            raise

    def base_env(self):
        """What every process of the test desktop sees (user folders come on top)."""
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8",
               "NO_AT_BRIDGE": "1", "GDK_BACKEND": "x11"}
        if self.xvfb:
            env["DISPLAY"] = self.xvfb.display
        if self.bus:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.address
        return env

    def user_dirs(self):
        """A fresh HOME and set of XDG folders with the recording default handler."""
        self._user_dirs += 1
        return UserDirs(os.path.join(self.workdir, "user-%d" % self._user_dirs))

    def user_env(self, dirs):
        env = self.base_env()
        env.update(dirs.env())
        return env

    def close(self):
        for part in (self.notifications, self.bus, self.xvfb, self.server):
            if part is not None:
                try:
                    part.stop()
                except Exception as e:  # keep tearing down the rest
                    print("teardown: %r" % (e,), file=sys.stderr)
        if self.keep:
            print("kept test files in " + self.workdir, file=sys.stderr)
        else:
            shutil.rmtree(self.workdir, ignore_errors=True)


class E2ETestCase(unittest.TestCase):
    """Base class: self.env is the process's Environment, self.server its fixture server."""

    needs_program = True

    @classmethod
    def setUpClass(cls):
        cls.env = ENV
        cls.server = ENV.server
        if cls.needs_program and not ENV.program:
            raise AssertionError("no program given (--program)")

    @contextlib.contextmanager
    def launch(self, url=UNSET, dirs=None, extra_env=None, wait_window=True):
        """Run the program for the duration of the with-block; stops it afterwards."""
        dirs = dirs or self.env.user_dirs()
        app = Program(self.env.program, self.env.base_env(), dirs, self.env.workdir,
                      url=url, extra_env=extra_env).start()
        try:
            if wait_window:
                app.wait_window()
            yield app
        except BaseException:
            sys.stderr.write("---- program stderr ----\n" + app.stderr() + "------------------\n")
            raise
        finally:
            app.stop()

    def assertStaysAlive(self, tag, msg=None):
        self.assertIsNotNone(self.server.alive(tag), msg or ("page %r stopped answering" % tag))


def main(add_arguments=None):
    """Runs the script's test cases; add_arguments(parser) adds options of its own (in ARGS)."""
    global ENV, ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", help="path of the kalmora-admin binary")
    parser.add_argument("--keep", action="store_true", help="keep the temporary files")
    if add_arguments is not None:
        add_arguments(parser)
    ARGS, rest = parser.parse_known_args()
    if ARGS.program and not os.access(ARGS.program, os.X_OK):
        print("program not found: " + ARGS.program, file=sys.stderr)
        sys.exit(1)
    sandbox.enter()
    ENV = Environment(os.path.abspath(ARGS.program) if ARGS.program else None, ARGS.keep)
    try:
        prog = unittest.main(module="__main__", argv=[sys.argv[0]] + rest, exit=False,
                             verbosity=2)
    finally:
        ENV.close()
    result = prog.result
    if not result.wasSuccessful():
        sys.exit(1)
    if result.testsRun == 0 or len(result.skipped) == result.testsRun:
        sys.exit(sandbox.SKIP)
    sys.exit(0)
