#!/usr/bin/env python3
"""Start-up benchmark: the program beside a bare engine window of the same size.

Both load the same local page (a solid colour, served on 127.0.0.1) in alternating rounds,
each start with fresh user folders (a fresh profile) and a session bus of its own (so every
start is a session's first start), on a private Xvfb display. Per start it records, from the
moment the process is started:
  web      when the engine's web process appeared,
  mapped   when the window first showed at the screen's centre,
  request  when the page's request reached the server,
  frame    when the page's colour first showed at the window's centre,
and, two seconds after the first frame, the PSS of the process and all its descendants and
the services the start activated on its session bus. It prints each start and then the
medians, and the ratios program / bare, with the engine compositing and
(WEBKIT_DISABLE_COMPOSITING_MODE=1) without.

    python3 benchmarks/startup/startup.py --program build/src/kalmora-admin \\
        --bare build/benchmarks/startup/bare-window [--rounds 15] [--mode on|off|both] \\
        [--page static|script] [--baseline OLD/kalmora-admin] \\
        [--floor build/benchmarks/bridge/bare-bridge]

--page script serves the same page with a one-line inline script, so that the page itself
starts the engine's script machinery, as the hosted application always does. --baseline adds
an earlier build of the program as a contender, for before/after figures from one run. --floor
adds the bare window with one script in an isolated world and a message handler there
(`bare-bridge --isolated`): what any bridge that page script cannot reach costs the engine.
It measures and prints; it asserts nothing.
"""

import argparse
import ctypes
import http.server
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

COLOUR = (0x00, 0x80, 0xFF)
PAGES = {
    "static": b"<!doctype html><html><head><meta charset=utf-8><title>bench</title>"
              b"<style>html,body{margin:0;height:100%;background:rgb(0,128,255)}</style>"
              b"</head><body></body></html>",
    "script": b"<!doctype html><html><head><meta charset=utf-8><title>bench</title>"
              b"<style>html,body{margin:0;height:100%;background:rgb(0,128,255)}</style>"
              b"<script>document.documentElement.dataset.started = String(Date.now());</script>"
              b"</head><body></body></html>",
}
STEPS = ("web", "mapped", "request", "frame")


class PageServer:
    def __init__(self, page):
        owner = self
        self.first_request = None

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                if owner.first_request is None:
                    owner.first_request = time.monotonic()
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(page)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(page)

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = "http://127.0.0.1:%d/" % self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()


class Screen:
    """Reads single pixels of the root window through libX11."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XGetImage.restype = ctypes.c_void_p
        self.x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                       ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x11.XGetPixel.restype = ctypes.c_ulong
        self.x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        self.dpy = self.x11.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError("cannot open display " + display)
        self.root = self.x11.XDefaultRootWindow(self.dpy)

    def pixel(self, x, y):
        image = self.x11.XGetImage(self.dpy, self.root, x, y, 1, 1, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            return None
        value = self.x11.XGetPixel(image, 0, 0)
        # XImage.f.destroy_image: the first function pointer after the 16 leading fields.
        destroy = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p)(
            ctypes.cast(image + 96, ctypes.POINTER(ctypes.c_void_p))[0])
        destroy(image)
        return ((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF)


def process_tree(root_pid):
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    parents[int(entry)] = int(f.read().rsplit(")", 1)[1].split()[1])
            except OSError:
                pass
    tree, changed = {root_pid}, True
    while changed:
        changed = False
        for pid, parent in parents.items():
            if parent in tree and pid not in tree:
                tree.add(pid)
                changed = True
    return tree


def pss_kib(root_pid):
    """PSS of `root_pid` and its descendants, from /proc/<pid>/smaps_rollup."""
    total = 0
    for pid in process_tree(root_pid):
        try:
            with open("/proc/%d/smaps_rollup" % pid) as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


class NewProcesses:
    """Notices processes started after it was made, by their command name, cheaply: only
    process ids not seen before are looked at."""

    def __init__(self):
        self.seen = set(os.listdir("/proc"))

    def found(self, name):
        for entry in os.listdir("/proc"):
            if entry in self.seen or not entry.isdigit():
                continue
            try:
                with open("/proc/%s/comm" % entry) as f:
                    comm = f.read().strip()
            except OSError:
                continue
            self.seen.add(entry)
            if comm.startswith(name):
                return True
        return False


def start_display():
    r, w = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                            pass_fds=(w,), stderr=subprocess.DEVNULL)
    os.close(w)
    display = ":" + os.read(r, 16).decode().strip()
    os.close(r)
    return xvfb, display


class SessionBus:
    """A session bus of one start's own."""

    def __init__(self):
        out = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
                             capture_output=True, text=True, check=True).stdout.split()
        self.address, self.pid = out[0], int(out[1])

    def activated(self):
        """Well-known names on the bus: the services something activated or started."""
        out = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                              "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames"],
                             env={"DBUS_SESSION_BUS_ADDRESS": self.address, "PATH": os.environ.get("PATH", "")},
                             capture_output=True, text=True).stdout
        names = [line.split('"')[1] for line in out.splitlines() if '"' in line]
        return sorted(n for n in names if not n.startswith(":") and n != "org.freedesktop.DBus")

    def close(self):
        try:
            os.kill(self.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass


def one_start(argv, env, server, screen, centre, timeout=60.0):
    server.first_request = None
    background = screen.pixel(*centre)
    bus = SessionBus()
    env = dict(env, DBUS_SESSION_BUS_ADDRESS=bus.address)
    watcher = NewProcesses()
    t0 = time.monotonic()
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    steps = dict.fromkeys(STEPS)
    try:
        polls = 0
        while time.monotonic() - t0 < timeout:
            pixel = screen.pixel(*centre)
            now = time.monotonic() - t0
            if steps["mapped"] is None and pixel != background:
                steps["mapped"] = now
            if pixel == COLOUR:
                steps["frame"] = now
                break
            if steps["web"] is None and polls % 4 == 0 and watcher.found("WebKitWebProces"):
                steps["web"] = time.monotonic() - t0
            polls += 1
            time.sleep(0.002)
        time.sleep(2.0)
        pss = pss_kib(proc.pid)
        services = bus.activated()
    finally:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()
        bus.close()
    steps["request"] = server.first_request - t0 if server.first_request else None
    # Let the screen clear before the next start.
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline and screen.pixel(*centre) != background:
        time.sleep(0.01)
    return dict(steps, pss=pss, services=services)


def median(rows, key):
    values = [r[key] for r in rows if r[key] is not None]
    return statistics.median(values) if values else float("nan")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--bare", required=True)
    ap.add_argument("--baseline", help="an earlier build of the program, run as a third contender")
    ap.add_argument("--floor", help="bare-bridge, run as --isolated: the engine's floor for a guarded bridge")
    ap.add_argument("--rounds", type=int, default=15)
    ap.add_argument("--mode", choices=("on", "off", "both"), default="both")
    ap.add_argument("--page", choices=tuple(PAGES), default="static")
    args = ap.parse_args()

    contenders = {"program": [args.program], "bare": [args.bare]}
    if args.baseline:
        contenders["baseline"] = [args.baseline]
    if args.floor:
        contenders["floor"] = [args.floor, "--isolated"]
    names = list(contenders)

    workdir = tempfile.mkdtemp(prefix="kalmora-startup-")
    xvfb, display = start_display()
    server = PageServer(PAGES[args.page])
    try:
        screen = Screen(display)
        centre = (960, 540)
        modes = ("on", "off") if args.mode == "both" else (args.mode,)
        fmt = lambda v: "    -" if v is None else "%5.0f" % (v * 1000)
        for mode in modes:
            results = {who: [] for who in names}
            for n in range(args.rounds):
                # Each contender takes each place in the order equally often.
                order = names[n % len(names):] + names[:n % len(names)]
                for who in order:
                    home = os.path.join(workdir, "%s-%s-%d" % (mode, who, n))
                    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "DISPLAY": display,
                           "HOME": home, "LANG": "C.UTF-8",
                           "XDG_DATA_HOME": home + "/data", "XDG_CACHE_HOME": home + "/cache",
                           "XDG_CONFIG_HOME": home + "/config", "NO_AT_BRIDGE": "1",
                           "GDK_BACKEND": "x11"}
                    os.makedirs(home)
                    if mode == "off":
                        env["WEBKIT_DISABLE_COMPOSITING_MODE"] = "1"
                    if who in ("bare", "floor"):
                        argv = contenders[who] + [server.url]
                    else:
                        env["KALMORA_URL"] = server.url
                        argv = contenders[who]
                    r = one_start(argv, env, server, screen, centre)
                    results[who].append(r)
                    print("compositing %-3s round %2d %-8s web %s  mapped %s  request %s  frame %s ms"
                          "  pss %7d KiB  bus: %s"
                          % (mode, n, who, fmt(r["web"]), fmt(r["mapped"]), fmt(r["request"]),
                             fmt(r["frame"]), r["pss"], ", ".join(r["services"]) or "-"), flush=True)
            print("compositing %s, %s page, medians over %d rounds (ms from the process's start):"
                  % (mode, args.page, args.rounds))
            med = {who: {k: median(rows, k) for k in STEPS + ("pss",)} for who, rows in results.items()}
            for who in names:
                m = med[who]
                print("  %-8s web %6.1f  mapped %6.1f  request %6.1f  first frame %6.1f  pss %8.0f KiB"
                      % (who, m["web"] * 1000, m["mapped"] * 1000, m["request"] * 1000,
                         m["frame"] * 1000, m["pss"]))
            for who in names:
                if who != "bare":
                    print("  ratio %s / bare: first frame %.3fx  request %.3fx  pss %.3fx"
                          % (who, med[who]["frame"] / med["bare"]["frame"],
                             med[who]["request"] / med["bare"]["request"],
                             med[who]["pss"] / med["bare"]["pss"]))
            sys.stdout.flush()
    finally:
        server.httpd.shutdown()
        xvfb.terminate()
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
