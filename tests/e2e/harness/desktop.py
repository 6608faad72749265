"""A throwaway desktop: Xvfb display, private session bus, notification daemon, user folders.

UserDirs makes HOME and the XDG folders for one run of the program and installs a recording
default handler: a desktop entry whose Exec is a small script that appends its argument to a
log file, made the default for http, https, mailto and tel addresses in the user's
mimeapps.list. GIO's "launch the default handler for this URI" then lands in the log.
"""

import json
import os
import re
import shutil
import subprocess
import tempfile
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
    """A private session bus. With `record`, it is a bus of its own configuration whose only
    activatable services are those names, each a stand-in that writes its name to a log when
    the bus starts it (and then exits without taking the name); activated() lists them."""

    def __init__(self, workdir, record=()):
        argv = ["dbus-daemon", "--session", "--nofork", "--print-address=1"]
        self.log = None
        if record:
            root = tempfile.mkdtemp(prefix="bus-", dir=workdir)
            services = os.path.join(root, "services")
            os.mkdir(services)
            self.log = os.path.join(root, "activated.log")
            recorder = os.path.join(root, "record-activation")
            with open(recorder, "w") as f:
                f.write('#!/bin/sh\necho "$1" >> "%s"\n' % self.log)
            os.chmod(recorder, 0o755)
            for name in record:
                with open(os.path.join(services, name + ".service"), "w") as f:
                    f.write("[D-BUS Service]\nName=%s\nExec=%s %s\n" % (name, recorder, name))
            config = os.path.join(root, "session.conf")
            with open(config, "w") as f:
                f.write('<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"'
                        ' "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n'
                        "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
                        "<auth>EXTERNAL</auth><servicedir>%s</servicedir>"
                        '<policy context="default"><allow send_destination="*" eavesdrop="true"/>'
                        '<allow eavesdrop="true"/><allow own="*"/></policy></busconfig>\n' % services)
            argv = ["dbus-daemon", "--config-file=" + config, "--nofork", "--print-address=1"]
        with open(os.path.join(workdir, "dbus.log"), "a") as log:
            self.proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=log, text=True)
        self.address = self.proc.stdout.readline().strip()
        self.proc.stdout.close()
        if not self.address:
            raise RuntimeError("dbus-daemon did not start (see dbus.log)")

    def activated(self):
        """The recorded names the bus has started so far, in order."""
        try:
            with open(self.log) as f:
                return f.read().split()
        except FileNotFoundError:
            return []

    def stop(self):
        _terminate(self.proc)


class Notifications:
    """dunst on the private bus; history() shows what was shown (after closing all).

    Without `config` dunst reads its configuration where a user's desktop has it (in Debian,
    /etc/xdg/dunst/dunstrc); with it, `config` is the text of the only dunstrc it reads
    (written to <name>.rc in `workdir` and passed with -config). Each instance logs to
    <name>.log, so that several can run in one test, each on a bus of its own."""

    def __init__(self, workdir, env, config=None, name="dunst"):
        self.env = env
        self.proc = None
        if shutil.which("dunst") is None:
            return
        command = ["dunst"]
        if config is not None:
            path = os.path.join(workdir, name + ".rc")
            with open(path, "w") as f:
                f.write(config)
            command += ["-config", path]
        log_path = os.path.join(workdir, name + ".log")
        with open(log_path, "w") as log:
            self.proc = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                                         stderr=log)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            if self.owned():
                return
            if self.proc.poll() is not None:
                break
            time.sleep(0.1)
        raise RuntimeError("dunst did not take org.freedesktop.Notifications (see %s)" % log_path)

    def owned(self):
        r = subprocess.run(
            ["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
             "--object-path", "/org/freedesktop/DBus",
             "--method", "org.freedesktop.DBus.NameHasOwner", "org.freedesktop.Notifications"],
            env=self.env, capture_output=True, text=True)
        return r.returncode == 0 and "true" in r.stdout

    def history(self, fields=("summary", "body", "appname")):
        """[{field: value}] of every notification shown so far, newest first.

        "message" is the Pango markup that dunst lays out: its format with the summary and
        the body filled in as its markup setting says (MarkupText turns it into what shows)."""
        subprocess.run(["dunstctl", "close-all"], env=self.env, check=True,
                       capture_output=True)
        r = subprocess.run(["dunstctl", "history"], env=self.env, check=True,
                           capture_output=True, text=True)
        items = json.loads(r.stdout)["data"][0]
        return [{k: item[k]["data"] for k in fields} for item in items]

    def capabilities(self):
        """The capabilities dunst announces (GetCapabilities), as a list of names."""
        r = subprocess.run(
            ["gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications",
             "--object-path", "/org/freedesktop/Notifications",
             "--method", "org.freedesktop.Notifications.GetCapabilities"],
            env=self.env, check=True, capture_output=True, text=True)
        return re.findall(r"'([^']*)'", r.stdout)

    def stop(self):
        """Ends dunst and waits until the bus has taken the name back."""
        if self.proc is None or self.proc.poll() is not None:
            return
        _terminate(self.proc)
        deadline = time.monotonic() + 20
        while self.owned() and time.monotonic() < deadline:
            time.sleep(0.1)


class OwnNotifications:
    """A session bus of its own with a dunst started from the given dunstrc text on it, for
    tests that need a daemon configured their way. `replace` ends that dunst and starts
    another on the same bus (the name changes owner); `daemon` is the running one, `env` the
    environment that reaches this bus. A bus monitor logs every method call to the
    notification interface, for calls()."""

    CALL = re.compile(r"^method call .* sender=(\S+) -> .* member=(\w+)$")

    def __init__(self, workdir, env, config):
        os.makedirs(workdir, exist_ok=True)
        self.workdir = workdir
        self.bus = SessionBus(workdir)
        self.env = dict(env, DBUS_SESSION_BUS_ADDRESS=self.bus.address)
        self.daemon = self.monitor = None
        self._started = 0
        try:
            self._start_monitor()
            self.replace(config)
        except BaseException:
            self.stop()
            raise

    def _start_monitor(self):
        self.monitor_log = os.path.join(self.workdir, "monitor.log")
        with open(self.monitor_log, "w") as out:
            self.monitor = subprocess.Popen(
                ["dbus-monitor", "--address", self.bus.address,
                 "type='method_call',interface='org.freedesktop.Notifications'"],
                stdout=out, stderr=subprocess.STDOUT)
        # The bus takes the monitor's name away once it has become a monitor.
        deadline = time.monotonic() + 20
        while "member=NameLost" not in self._monitored():
            if time.monotonic() > deadline or self.monitor.poll() is not None:
                raise RuntimeError("dbus-monitor did not start (see %s)" % self.monitor_log)
            time.sleep(0.1)

    def _monitored(self):
        with open(self.monitor_log) as f:
            return f.read()

    def calls(self):
        """[(sender, member)] of every call to the notification interface so far, in order."""
        return [m.groups() for m in map(self.CALL.match, self._monitored().splitlines()) if m]

    def replace(self, config):
        if self.daemon is not None:
            self.daemon.stop()
        self._started += 1
        self.daemon = Notifications(self.workdir, self.env, config=config,
                                    name="dunst-%d" % self._started)

    def stop(self):
        for part in (self.daemon, self.bus):
            if part is not None:
                part.stop()
        _terminate(self.monitor)


class MarkupText:
    """The text a Pango layout shows for some markup: markup_text.c (beside this file), built
    into `workdir` with the C compiler and Pango's development files, parses it the way a
    notification daemon does before laying it out. `available` is False where it cannot be
    built."""

    SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "markup_text.c")

    def __init__(self, workdir):
        self.binary = None
        cc = shutil.which("cc") or shutil.which("gcc")
        if cc is None or shutil.which("pkg-config") is None:
            return
        flags = subprocess.run(["pkg-config", "--cflags", "--libs", "pango"],
                               capture_output=True, text=True)
        if flags.returncode != 0:
            return
        out = os.path.join(workdir, "markup_text")
        subprocess.run([cc, "-o", out, self.SOURCE] + flags.stdout.split(), check=True)
        self.binary = out

    @property
    def available(self):
        return self.binary is not None

    def __call__(self, markup):
        """The shown text, or ValueError with Pango's message when the markup does not parse
        (a daemon then falls back to a text of its own making)."""
        r = subprocess.run([self.binary], input=markup.encode("utf-8"), capture_output=True)
        if r.returncode != 0:
            raise ValueError("not valid markup (%s): %r" % (r.stderr.decode().strip(), markup))
        return r.stdout.decode("utf-8")


class SessionManager:
    """A stand-in session manager (session_manager.c beside this file, built into `workdir`
    with the C compiler and GIO) on the bus that `env` reaches: clients register with it (each
    gets a path of its own), and send("query" | "end" | "stop", path) sends that client the
    session's end. lines() are its notes: "register <path> <app id> <startup id>",
    "response <path> <1|0> <reason>"."""

    SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "session_manager.c")

    def __init__(self, workdir, env):
        cc = shutil.which("cc") or shutil.which("gcc")
        flags = subprocess.run(["pkg-config", "--cflags", "--libs", "gio-2.0"],
                               capture_output=True, text=True, check=True)
        binary = os.path.join(workdir, "session_manager")
        subprocess.run([cc, "-o", binary, self.SOURCE] + flags.stdout.split(), check=True)
        self.log = os.path.join(workdir, "session-manager.log")
        with open(self.log, "w") as out:
            self.proc = subprocess.Popen([binary], env=env, stdin=subprocess.PIPE,
                                         stdout=out, stderr=subprocess.STDOUT, text=True)
        self.wait_line("ready")

    def lines(self):
        with open(self.log) as f:
            return [line.rstrip("\n") for line in f]

    def wait_line(self, pattern, count=1, timeout=30.0):
        """The match of the `count`-th line that matches the regular expression `pattern`,
        waiting for it (bounded)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = [m for m in map(re.compile(pattern).match, self.lines()) if m]
            if len(found) >= count:
                return found[count - 1]
            if self.proc.poll() is not None:
                break
            time.sleep(0.1)
        raise AssertionError("the session manager never noted %r; it noted %r"
                             % (pattern, self.lines()))

    def send(self, command, path):
        self.proc.stdin.write("%s %s\n" % (command, path))
        self.proc.stdin.flush()

    def stop(self):
        if self.proc.poll() is None:
            self.proc.stdin.close()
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
