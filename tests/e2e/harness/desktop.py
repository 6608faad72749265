"""A throwaway desktop: Xvfb display, private session bus, notification daemon, user folders.

UserDirs makes HOME and the XDG folders for one run of the program and installs a recording
default handler: a desktop entry whose Exec is a small script that appends its argument to a
log file, made the default for http, https, mailto and tel addresses in the user's
mimeapps.list. GIO's "launch the default handler for this URI" then lands in the log.
"""

import json
import os
import shutil
import subprocess
import time

RECORDED_SCHEMES = ("http", "https", "mailto", "tel")
SCREEN = (1920, 1080)


def _terminate(proc, timeout=10):
    if proc is None or proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


class Xvfb:
    """An X server on the first free display number (Xvfb picks it and tells us)."""

    def __init__(self, workdir, size=SCREEN):
        self.size = size
        read_fd, write_fd = os.pipe()
        with open(os.path.join(workdir, "xvfb.log"), "w") as log:
            self.proc = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
                 "%dx%dx24" % size, "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=log)
        os.close(write_fd)
        with os.fdopen(read_fd) as r:
            number = r.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start (see xvfb.log)")
        self.display = ":" + number

    def stop(self):
        _terminate(self.proc)


class SessionBus:
    def __init__(self, workdir):
        with open(os.path.join(workdir, "dbus.log"), "w") as log:
            self.proc = subprocess.Popen(
                ["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                stdout=subprocess.PIPE, stderr=log, text=True)
        self.address = self.proc.stdout.readline().strip()
        self.proc.stdout.close()
        if not self.address:
            raise RuntimeError("dbus-daemon did not start (see dbus.log)")

    def stop(self):
        _terminate(self.proc)


class Notifications:
    """dunst on the private bus; history() shows what was shown (after closing all)."""

    def __init__(self, workdir, env):
        self.env = env
        self.proc = None
        if shutil.which("dunst") is None:
            return
        with open(os.path.join(workdir, "dunst.log"), "w") as log:
            self.proc = subprocess.Popen(["dunst"], env=env, stdout=subprocess.DEVNULL,
                                         stderr=log)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            if self.owned():
                return
            if self.proc.poll() is not None:
                break
            time.sleep(0.1)
        raise RuntimeError("dunst did not take org.freedesktop.Notifications (see dunst.log)")

    def owned(self):
        r = subprocess.run(
            ["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
             "--object-path", "/org/freedesktop/DBus",
             "--method", "org.freedesktop.DBus.NameHasOwner", "org.freedesktop.Notifications"],
            env=self.env, capture_output=True, text=True)
        return r.returncode == 0 and "true" in r.stdout

    def history(self):
        """[{summary, body, appname}] of every notification shown so far."""
        subprocess.run(["dunstctl", "close-all"], env=self.env, check=True,
                       capture_output=True)
        r = subprocess.run(["dunstctl", "history"], env=self.env, check=True,
                           capture_output=True, text=True)
        items = json.loads(r.stdout)["data"][0]
        return [{k: item[k]["data"] for k in ("summary", "body", "appname")} for item in items]

    def stop(self):
        _terminate(self.proc)


class UserDirs:
    """HOME, XDG_{DATA,CONFIG,CACHE}_HOME and XDG_RUNTIME_DIR under `root`, plus the recorder."""

    def __init__(self, root):
        self.root = root
        self.home = os.path.join(root, "home")
        self.data = os.path.join(root, "data")
        self.config = os.path.join(root, "config")
        self.cache = os.path.join(root, "cache")
        self.runtime = os.path.join(root, "runtime")
        for d in (self.home, self.data, self.config, self.cache):
            os.makedirs(d, exist_ok=True)
        os.makedirs(self.runtime, mode=0o700, exist_ok=True)
        os.chmod(self.runtime, 0o700)
        self.handler_log = os.path.join(root, "default-handler.log")
        self._install_recorder()

    def _install_recorder(self):
        recorder = os.path.join(self.root, "record-default-handler")
        with open(recorder, "w") as f:
            f.write("#!/bin/sh\n"
                    "# Stands in for the desktop's browser and mail program: notes the address.\n"
                    "printf '%%s\\n' \"$1\" >> '%s'\n" % self.handler_log)
        os.chmod(recorder, 0o755)
        apps = os.path.join(self.data, "applications")
        os.makedirs(apps, exist_ok=True)
        mimes = ";".join("x-scheme-handler/" + s for s in RECORDED_SCHEMES) + ";"
        with open(os.path.join(apps, "kalmora-e2e-recorder.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Recorder\n"
                    "Exec=%s %%u\nMimeType=%s\nNoDisplay=true\n" % (recorder, mimes))
        with open(os.path.join(self.config, "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\n")
            for s in RECORDED_SCHEMES:
                f.write("x-scheme-handler/%s=kalmora-e2e-recorder.desktop\n" % s)

    def env(self):
        return {"HOME": self.home, "XDG_DATA_HOME": self.data, "XDG_CONFIG_HOME": self.config,
                "XDG_CACHE_HOME": self.cache, "XDG_RUNTIME_DIR": self.runtime}

    def handled(self):
        """Addresses the default handler was asked to open, in order."""
        try:
            with open(self.handler_log) as f:
                return [line.rstrip("\n") for line in f]
        except FileNotFoundError:
            return []

    def wait_handled(self, url, timeout=20.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if url in self.handled():
                return True
            time.sleep(0.1)
        return False
