"""Starting the program and looking at its window.

Program runs the binary with a clean environment (the display, the private bus, the user
folders, and KALMORA_URL only when given — as text or as raw bytes), captures its standard
streams to files, finds its top-level window with xdotool, reads window facts with xwininfo
and xprop, closes the window the way a window manager does (WM_DELETE_WINDOW), and reads
screen pixels with ImageMagick's import.
"""

import ctypes
import html
import itertools
import os
import re
import signal
import subprocess
import time
import urllib.request

TITLE = "Kalmora Admin"
UNSET = object()
_inspector_ports = itertools.count(9222)


class Program:
    def __init__(self, binary, base_env, user_dirs, workdir, url=UNSET, extra_env=None):
        self.binary = binary
        self.user_dirs = user_dirs
        self.display = base_env["DISPLAY"]
        env = dict(base_env)
        env.update(user_dirs.env())
        # The engine's remote inspector lists each page's title and address over HTTP; it
        # lets a test see where the window is even on pages that run no script.
        self.inspector = "127.0.0.1:%d" % next(_inspector_ports)
        env["WEBKIT_INSPECTOR_HTTP_SERVER"] = self.inspector
        env.update(extra_env or {})
        benv = {k.encode(): v.encode() for k, v in env.items()}
        if url is not UNSET:
            benv[b"KALMORA_URL"] = url if isinstance(url, bytes) else url.encode("utf-8")
        self._env = benv
        self.workdir = workdir
        n = 0
        while os.path.exists(os.path.join(workdir, "program-%d.stderr" % n)):
            n += 1
        self.stderr_path = os.path.join(workdir, "program-%d.stderr" % n)
        self.stdout_path = os.path.join(workdir, "program-%d.stdout" % n)
        self.proc = None
        self.window = None

    def start(self):
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.proc = subprocess.Popen([self.binary], env=self._env, stdin=subprocess.DEVNULL,
                                         stdout=out, stderr=err, cwd=self.user_dirs.home)
        return self

    # ---- process ---------------------------------------------------------------------
    def wait_exit(self, timeout=30.0):
        """The raw return code (negative: killed by that signal), or None if still running."""
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def running(self):
        return self.proc is not None and self.proc.poll() is None

    def stderr(self):
        with open(self.stderr_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def web_processes(self):
        """PIDs of the engine's web-content processes that descend from the program."""
        parents, names = {}, {}
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open("/proc/%s/stat" % entry) as f:
                    stat = f.read()
                with open("/proc/%s/cmdline" % entry, "rb") as f:
                    names[int(entry)] = f.read()
            except OSError:
                continue
            parents[int(entry)] = int(stat.rsplit(")", 1)[1].split()[1])

        def descends(pid):
            while pid in parents and pid > 1:
                pid = parents[pid]
                if pid == self.proc.pid:
                    return True
            return False
        return sorted(pid for pid, cmd in names.items()
                      if b"WebKitWebProcess" in cmd and descends(pid))

    def stop(self):
        if self.proc is None or self.proc.poll() is not None:
            return
        self.proc.send_signal(signal.SIGTERM)
        if self.wait_exit(10) is None:
            self.proc.kill()
            self.proc.wait()

    def close(self, timeout=30.0):
        """Close the main window like a window manager would; returns the exit code."""
        send_delete_window(self.display, self.wait_window())
        return self.wait_exit(timeout)

    # ---- what the web view shows -----------------------------------------------------
    def pages(self):
        """[(title, url)] of the program's inspectable pages, or [] if none are listed."""
        try:
            opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
            with opener.open("http://%s/" % self.inspector, timeout=5) as r:
                text = r.read().decode("utf-8", "replace")
        except OSError:
            return []
        return [(html.unescape(t), html.unescape(u)) for t, u in re.findall(
            r'<div class="targetname">(.*?)</div><div class="targeturl">(.*?)</div>', text,
            re.S)]

    def wait_page(self, predicate, timeout=30.0, what="page"):
        """Wait until exactly one page is listed and predicate(title, url) holds for it."""
        deadline = time.monotonic() + timeout
        seen = []
        while time.monotonic() < deadline:
            seen = self.pages()
            if len(seen) == 1 and predicate(*seen[0]):
                return seen[0]
            time.sleep(0.2)
        raise AssertionError("the window never showed %s; it lists %r" % (what, seen))

    # ---- window ----------------------------------------------------------------------
    def _x(self, *cmd):
        return subprocess.run(cmd, env={"DISPLAY": self.display, "PATH": os.environ["PATH"]},
                              capture_output=True, text=True)

    def find_windows(self, title=TITLE):
        r = self._x("xdotool", "search", "--all", "--onlyvisible", "--pid", str(self.proc.pid),
                    "--name", "^" + re.escape(title) + "$")
        return [int(w) for w in r.stdout.split()]

    def all_windows(self):
        """Every mapped top-level window on the display (any owner)."""
        r = self._x("xdotool", "search", "--onlyvisible", "--name", "")
        return [int(w) for w in r.stdout.split()]

    def wait_window(self, timeout=60.0):
        if self.window is not None:
            return self.window
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            wins = self.find_windows()
            if wins:
                self.window = wins[0]
                return self.window
            if not self.running():
                raise AssertionError("program exited (%r) before showing its window; stderr:\n%s"
                                     % (self.proc.returncode, self.stderr()))
            time.sleep(0.2)
        raise AssertionError("no window titled %r within %ss" % (TITLE, timeout))

    def geometry(self):
        """(x, y, width, height) of the window's client area on the screen."""
        out = self._x("xwininfo", "-id", str(self.wait_window())).stdout
        get = lambda key: int(re.search(re.escape(key) + r":\s*(-?\d+)", out).group(1))
        return (get("Absolute upper-left X"), get("Absolute upper-left Y"),
                get("Width"), get("Height"))

    def own_windows(self):
        """Every mapped top-level window of the program, whatever its title."""
        r = self._x("xdotool", "search", "--all", "--onlyvisible", "--pid", str(self.proc.pid),
                    "--name", "")
        return [int(w) for w in r.stdout.split()]

    def window_size(self, window):
        """(width, height) of any window of the display, as X has it."""
        out = self._x("xwininfo", "-id", str(window)).stdout
        get = lambda key: int(re.search(re.escape(key) + r":\s*(-?\d+)", out).group(1))
        return get("Width"), get("Height")

    def prop(self, name, fmt=None):
        cmd = ["xprop", "-id", str(self.wait_window())]
        if fmt:
            cmd += ["-f", name, fmt]
        cmd.append(name)
        return self._x(*cmd).stdout

    def wm_class(self):
        """(instance, class) from WM_CLASS."""
        return tuple(re.findall(r'"([^"]*)"', self.prop("WM_CLASS")))

    def min_size(self):
        m = re.search(r"program specified minimum size:\s*(\d+) by (\d+)",
                      self.prop("WM_NORMAL_HINTS"))
        return (int(m.group(1)), int(m.group(2))) if m else None

    def icons(self):
        """[(width, height, [argb, ...]), ...] from _NET_WM_ICON."""
        out = self.prop("_NET_WM_ICON", "32c")
        m = re.search(r"=\s*(.*)", out, re.S)
        if not m:
            return []
        values = [int(v) for v in re.findall(r"\d+", m.group(1))]
        icons = []
        while len(values) >= 2:
            w, h = values[0], values[1]
            icons.append((w, h, values[2:2 + w * h]))
            values = values[2 + w * h:]
        return icons

    def pixel(self, x, y):
        """(r, g, b) of the screen pixel at (x, y)."""
        out = self._x("import", "-window", "root", "-crop", "1x1+%d+%d" % (x, y),
                      "-depth", "8", "txt:-").stdout
        m = re.search(r"#([0-9A-Fa-f]{6})", out)
        if not m:
            raise AssertionError("could not read a pixel: " + out)
        v = m.group(1)
        return tuple(int(v[i:i + 2], 16) for i in (0, 2, 4))

    def click(self, dx, dy):
        """A real pointer click at (dx, dy) in the client area (a user gesture for the page)."""
        x, y, _, _ = self.geometry()
        self._x("xdotool", "mousemove", "--sync", str(x + dx), str(y + dy), "click", "1")

    def find_colour(self, rgb):
        """Centre (dx, dy) in the client area of the pixels of exactly `rgb`, or None."""
        out = subprocess.run(["import", "-window", str(self.wait_window()), "-depth", "8", "ppm:-"],
                             env={"DISPLAY": self.display, "PATH": os.environ["PATH"]},
                             capture_output=True).stdout
        parts = out.split(b"\n", 3)  # P6, size, maximum, pixels
        if len(parts) < 4 or parts[0] != b"P6":
            return None
        width, height = (int(v) for v in parts[1].split())
        pixels, target = parts[3], bytes(rgb)
        xs, ys = [], []
        for y in range(height):
            row = pixels[y * width * 3:(y + 1) * width * 3]
            x = row.find(target)
            while x != -1:
                if x % 3 == 0:
                    xs.append(x // 3)
                    ys.append(y)
                x = row.find(target, x + 1)
        if not xs:
            return None
        return ((min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2)

    def client_pixel(self, dx, dy):
        x, y, _, _ = self.geometry()
        return self.pixel(x + dx, y + dy)


# ---- WM_DELETE_WINDOW through libX11 (ctypes: no extra packages) -----------------------
class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessageEvent), ("pad", ctypes.c_long * 24)]


def send_delete_window(display, window):
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(_XEvent)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        raise RuntimeError("cannot open display " + display)
    try:
        ev = _XEvent()
        ev.xclient.type = 33  # ClientMessage
        ev.xclient.window = window
        ev.xclient.message_type = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
        ev.xclient.format = 32
        ev.xclient.l[0] = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
        ev.xclient.l[1] = 0  # CurrentTime
        x11.XSendEvent(dpy, window, 0, 0, ctypes.byref(ev))
        x11.XFlush(dpy)
    finally:
        x11.XCloseDisplay(dpy)
