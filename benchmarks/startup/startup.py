#!/usr/bin/env python3
"""Start-up benchmark: the program beside a bare engine window of the same size.

Both load the same local page (a solid colour, served on 127.0.0.1) in alternating rounds,
each round with fresh user folders (a fresh profile), on a private Xvfb display and session
bus. Per start it records, from the moment the process is started:
  request  when the page's request reached the server,
  frame    when the page's colour first shows at the window's centre on the screen,
and, two seconds after the first frame, the PSS of the process and all its descendants.
It prints each round and then the medians and the ratios program / bare, with the engine
compositing and (WEBKIT_DISABLE_COMPOSITING_MODE=1) without.

    python3 benchmarks/startup/startup.py --program build/src/kalmora-admin \
        --bare build/benchmarks/startup/bare-window [--rounds 15] [--mode on|off|both]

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
PAGE = (b"<!doctype html><html><head><meta charset=utf-8><title>bench</title>"
        b"<style>html,body{margin:0;height:100%;background:rgb(0,128,255)}</style>"
        b"</head><body></body></html>")


class PageServer:
    def __init__(self):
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
                self.send_header("Content-Length", str(len(PAGE)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(PAGE)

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
        self.x11.XDestroyImage = None  # a macro in Xlib; freed through the image's own function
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


def pss_kib(root_pid):
    """PSS of `root_pid` and its descendants, from /proc/<pid>/smaps_rollup."""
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
    total = 0
    for pid in tree:
        try:
            with open("/proc/%d/smaps_rollup" % pid) as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def start_desktop(workdir):
    r, w = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                            pass_fds=(w,), stderr=subprocess.DEVNULL)
    os.close(w)
    display = ":" + os.read(r, 16).decode().strip()
    os.close(r)
    bus = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
                         capture_output=True, text=True, check=True).stdout.split()
    return xvfb, display, bus[0], int(bus[1])


def one_start(argv, env, server, screen, centre, timeout=60.0):
    server.first_request = None
    t0 = time.monotonic()
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    frame = None
    try:
        while time.monotonic() - t0 < timeout:
            if screen.pixel(*centre) == COLOUR:
                frame = time.monotonic() - t0
                break
            time.sleep(0.002)
        time.sleep(2.0)
        pss = pss_kib(proc.pid)
    finally:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()
    request = server.first_request - t0 if server.first_request else None
    # Let the screen clear before the next start.
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline and screen.pixel(*centre) == COLOUR:
        time.sleep(0.01)
    return {"request": request, "frame": frame, "pss": pss}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--bare", required=True)
    ap.add_argument("--rounds", type=int, default=15)
    ap.add_argument("--mode", choices=("on", "off", "both"), default="both")
    args = ap.parse_args()

    workdir = tempfile.mkdtemp(prefix="kalmora-startup-")
    xvfb, display, bus, bus_pid = start_desktop(workdir)
    server = PageServer()
    try:
        screen = Screen(display)
        centre = (960, 540)
        modes = ("on", "off") if args.mode == "both" else (args.mode,)
        for mode in modes:
            results = {"program": [], "bare": []}
            for n in range(args.rounds):
                order = ("program", "bare") if n % 2 == 0 else ("bare", "program")
                for who in order:
                    home = os.path.join(workdir, "%s-%s-%d" % (mode, who, n))
                    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "DISPLAY": display,
                           "DBUS_SESSION_BUS_ADDRESS": bus, "HOME": home, "LANG": "C.UTF-8",
                           "XDG_DATA_HOME": home + "/data", "XDG_CACHE_HOME": home + "/cache",
                           "XDG_CONFIG_HOME": home + "/config", "NO_AT_BRIDGE": "1",
                           "GDK_BACKEND": "x11"}
                    os.makedirs(home)
                    if mode == "off":
                        env["WEBKIT_DISABLE_COMPOSITING_MODE"] = "1"
                    if who == "program":
                        env["KALMORA_URL"] = server.url
                        argv = [args.program]
                    else:
                        argv = [args.bare, server.url]
                    r = one_start(argv, env, server, screen, centre)
                    results[who].append(r)
                    fmt = lambda v, scale=1000: "-" if v is None else "%.0f" % (v * scale)
                    print("compositing %-3s round %2d %-7s request %5s ms  frame %5s ms  pss %7d KiB"
                          % (mode, n, who, fmt(r["request"]), fmt(r["frame"]), r["pss"]), flush=True)
            med = {}
            for who, rows in results.items():
                med[who] = {k: statistics.median([r[k] for r in rows if r[k] is not None] or [float("nan")])
                            for k in ("request", "frame", "pss")}
            print("compositing %s, medians over %d rounds:" % (mode, args.rounds))
            for who in ("program", "bare"):
                m = med[who]
                print("  %-7s request %6.1f ms  first frame %6.1f ms  pss %8.0f KiB"
                      % (who, m["request"] * 1000, m["frame"] * 1000, m["pss"]))
            print("  ratio   first frame %.3fx  pss %.3fx"
                  % (med["program"]["frame"] / med["bare"]["frame"], med["program"]["pss"] / med["bare"]["pss"]),
                  flush=True)
    finally:
        server.httpd.shutdown()
        xvfb.terminate()
        os.kill(bus_pid, signal.SIGTERM)
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
