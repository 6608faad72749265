"""The desktop the bridge and notification benchmarks run on, built from the end-to-end
harness (tests/e2e/harness): a private network namespace in which the program's hosted origin
(https://admin.kalmora.de) is the harness's fixture server, an Xvfb display, a private session
bus, and fresh user folders per process. Needs root, like the end-to-end tests.

Bench.start(argv, url, tag) runs a binary on that desktop and waits for the fixture page's
load report; Bench.run(tag, code) runs an async function body in that page and returns its
value. uss_kib(pid), cpu_seconds(pid) and web_process(pid) read memory and CPU time and find
the engine's web process.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))

from harness import sandbox  # noqa: E402
from harness.desktop import SessionBus, UserDirs, Xvfb  # noqa: E402
from harness.fixture_server import FixtureServer  # noqa: E402

HOSTED = "https://admin.kalmora.de"


def enter():
    """Re-runs the calling script in private namespaces (returns only when inside)."""
    sandbox.enter()


def uss_kib(pid):
    """Memory only this process holds (private clean + private dirty), in KiB."""
    total = 0
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                if line.startswith(("Private_Clean:", "Private_Dirty:")):
                    total += int(line.split()[1])
    except OSError:
        return None
    return total


def cpu_seconds(pid):
    """User plus system CPU time the process has used so far, in seconds."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except OSError:
        return None
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def web_process(root_pid):
    """The engine's web-content process descending from root_pid, or None."""
    parents, names = {}, {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                parents[int(entry)] = int(f.read().rsplit(")", 1)[1].split()[1])
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                names[int(entry)] = f.read()
        except OSError:
            continue
    for pid, cmd in names.items():
        if b"WebKitWebProcess" not in cmd:
            continue
        p = pid
        while p in parents and p > 1:
            p = parents[p]
            if p == root_pid:
                return pid
    return None


class Bench:
    def __init__(self):
        self.workdir = tempfile.mkdtemp(prefix="kalmora-bench-")
        self.server = self.xvfb = self.bus = None
        self._runs = 0
        certs = sandbox.prepare_network(self.workdir)
        self.server = FixtureServer(certs["cert"], certs["key"]).start()
        self.xvfb = Xvfb(self.workdir)
        self.bus = SessionBus(self.workdir)

    def env(self, extra=None):
        self._runs += 1
        dirs = UserDirs(os.path.join(self.workdir, "user-%d" % self._runs))
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8",
               "NO_AT_BRIDGE": "1", "GDK_BACKEND": "x11", "DISPLAY": self.xvfb.display,
               "DBUS_SESSION_BUS_ADDRESS": self.bus.address}
        env.update(dirs.env())
        env.update(extra or {})
        return env, dirs.home

    def start(self, argv, tag, extra_env=None):
        """Starts argv on the desktop; returns the process once its page has loaded."""
        env, home = self.env(extra_env)
        mark = self.server.mark()
        log = open(os.path.join(self.workdir, "run-%d.log" % self._runs), "wb")
        proc = subprocess.Popen(argv, env=env, cwd=home, stdin=subprocess.DEVNULL, stdout=log,
                                stderr=log, start_new_session=True)
        log.close()
        try:
            self.server.wait_report(timeout=60, since=mark, tag=tag, event="load")
        except BaseException:
            stop(proc)
            raise
        return proc

    def run(self, tag, code, timeout=600):
        out = self.server.run(tag, code, timeout=timeout)
        if "error" in out:
            raise RuntimeError("page script failed: " + out["error"])
        return out.get("value")

    def close(self):
        for part in (self.bus, self.xvfb, self.server):
            if part is not None:
                try:
                    part.stop()
                except Exception as e:  # keep tearing down the rest
                    print("teardown: %r" % (e,), file=sys.stderr)
        shutil.rmtree(self.workdir, ignore_errors=True)


def stop(proc):
    if proc.poll() is None:
        os.killpg(proc.pid, signal.SIGTERM)
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
