#!/usr/bin/env python3
"""The Debian package (scripts/package): what it declares and holds, and the installed program
started from its desktop entry.

The installing cases put overlays over /usr, /var and /etc that exist only in this test's
private mount namespace, with their changes on a tmpfs, and install the package there with
dpkg; the machine's own folders are never written. The program is then started the way a
desktop starts an application: gtk-launch with the entry's id, XDG_DATA_DIRS naming the
installed share folder. Its window's class must be the entry's StartupWMClass, and a
notification posted by the page must reach the daemon naming the entry (the Notify call is
recorded on the session bus with dbus-monitor; the daemon's history shows it arrived).

    python3 tests/e2e/test_package.py --deb build/packages/kalmora-admin_1.0.0-1_amd64.deb
"""

import configparser
import ctypes
import io
import json
import os
import re
import signal
import struct
import subprocess
import sys
import tarfile
import time

sys.dont_write_bytecode = True
from harness import testcase  # noqa: E402
from harness.testcase import E2ETestCase, main  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", ".."))
TAG = "pkg"
PR_SET_CHILD_SUBREAPER = 36
ROOT_PATH = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"


def _json(*parts):
    with open(os.path.join(SOURCE, *parts), encoding="utf-8") as f:
        return json.load(f)


APP = _json("config", "app.json")
PACKAGE = _json("config", "package.json")["packageName"]
PACKAGE_MAKER = _json("config", "package.json")["authors"][0]
IDENTIFIER = APP["identifier"]
DEB_VERSION = APP["version"] + "-" + _json("packaging", "linux", "linux.json")["debianRevision"]
ENTRY = "usr/share/applications/%s.desktop" % IDENTIFIER
METAINFO = "usr/share/metainfo/%s.metainfo.xml" % IDENTIFIER

# hicolor folder -> edge of the square image in pixels (the @2 folder holds double density).
ICONS = {"16x16": 16, "24x24": 24, "32x32": 32, "48x48": 48, "64x64": 64,
         "128x128": 128, "128x128@2": 256, "256x256": 256}

# Every file the package holds, with its mode.
FILES = dict([
    ("usr/bin/" + PACKAGE, 0o755),
    (ENTRY, 0o644),
    (METAINFO, 0o644),
    ("usr/share/man/man1/%s.1.gz" % PACKAGE, 0o644),
    ("usr/share/doc/%s/copyright" % PACKAGE, 0o644),
    ("usr/share/doc/%s/changelog.Debian.gz" % PACKAGE, 0o644),
] + [("usr/share/icons/hicolor/%s/apps/%s.png" % (folder, IDENTIFIER), 0o644) for folder in ICONS])


def deb_path():
    path = testcase.ARGS.deb
    if not path or not os.path.isfile(path):
        raise AssertionError("no package at %r: build it with scripts/package and pass --deb" % path)
    return path


def run(*cmd, env=None):
    r = subprocess.run(cmd, capture_output=True, env=env)
    if r.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s%s" % (" ".join(cmd), r.returncode,
                                                         r.stdout.decode(errors="replace"),
                                                         r.stderr.decode(errors="replace")))
    return r.stdout


def read_entry(text):
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str  # keys are case-sensitive
    parser.read_string(text)
    return parser["Desktop Entry"]


def png_size(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", data[16:24])


def deb_tree(path):
    """{path without './': (TarInfo, bytes or None)} of the package's data."""
    tar = tarfile.open(fileobj=io.BytesIO(run("dpkg-deb", "--fsys-tarfile", path)))
    tree = {}
    for member in tar.getmembers():
        name = member.name[2:] if member.name.startswith("./") else member.name
        data = tar.extractfile(member).read() if member.isfile() else None
        tree[name.rstrip("/")] = (member, data)
    return tree


class PackageContents(E2ETestCase):
    needs_program = False

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.deb = deb_path()
        cls.tree = deb_tree(cls.deb)

    def field(self, name):
        return run("dpkg-deb", "--field", self.deb, name).decode().strip()

    def test_control_fields(self):
        arch = run("dpkg", "--print-architecture").decode().strip()
        # (field, what it must satisfy, predicate)
        cases = [
            ("Package", PACKAGE, lambda v: v == PACKAGE),
            ("Version", DEB_VERSION, lambda v: v == DEB_VERSION),
            ("Architecture", arch, lambda v: v == arch),
            ("Maintainer", "the maker", lambda v: v.startswith(PACKAGE_MAKER + " <")),
            # Computed from the program's libraries: versioned, and naming the engine's library.
            ("Depends", "libwebkit2gtk-4.1-0 (>= ...)", lambda v: re.search(r"\blibwebkit2gtk-4\.1-0 \(>= ", v)),
            ("Depends", "libgtk-3-0 (>= ...)", lambda v: re.search(r"\blibgtk-3-0 \(>= ", v)),
            ("Depends", "libc6 (>= ...)", lambda v: re.search(r"\blibc6 \(>= ", v)),
            ("Recommends", "notification-daemon", lambda v: "notification-daemon" in v),
            ("Installed-Size", "a size", lambda v: v.isdigit() and int(v) > 0),
        ]
        for name, want, ok in cases:
            with self.subTest(field=name, want=want):
                value = self.field(name)
                self.assertTrue(ok(value), "%s: %r" % (name, value))

    def test_files_modes_and_owner(self):
        files = {name: member for name, (member, _) in self.tree.items() if not member.isdir()}
        self.assertEqual(sorted(files), sorted(FILES))
        for name, (member, _) in self.tree.items():
            with self.subTest(path=name):
                self.assertEqual((member.uname, member.gname, member.uid, member.gid), ("root", "root", 0, 0))
                self.assertEqual(member.mode, FILES.get(name, 0o755), oct(member.mode))

    def test_icons_have_the_size_of_their_folder(self):
        for folder, edge in ICONS.items():
            with self.subTest(folder=folder):
                _, data = self.tree["usr/share/icons/hicolor/%s/apps/%s.png" % (folder, IDENTIFIER)]
                self.assertEqual(png_size(data), (edge, edge))

    def test_desktop_entry_and_metadata_name_the_program(self):
        entry = read_entry(self.tree[ENTRY][1].decode())
        cases = [("Type", "Application"), ("Name", APP["productName"]), ("Exec", PACKAGE),
                 ("Icon", IDENTIFIER), ("StartupNotify", "true"), ("Terminal", "false")]
        for key, want in cases:
            with self.subTest(key=key):
                self.assertEqual(entry.get(key), want)
        self.assertTrue(entry.get("StartupWMClass"), "no StartupWMClass")
        metainfo = self.tree[METAINFO][1].decode()
        self.assertIn("<id>%s</id>" % IDENTIFIER, metainfo)
        self.assertIn('<launchable type="desktop-id">%s.desktop</launchable>' % IDENTIFIER, metainfo)
        self.assertRegex(metainfo, r'<release version="%s" date="\d{4}-\d\d-\d\d"/>' % re.escape(APP["version"]))
        self.assertNotIn("<screenshot", metainfo)

    def test_copyright_carries_the_licence(self):
        text = self.tree["usr/share/doc/%s/copyright" % PACKAGE][1].decode()
        self.assertTrue(text.startswith(
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"), text[:120])
        with open(os.path.join(SOURCE, "LICENSE.txt"), encoding="utf-8") as f:
            licence = [line for line in f.read().splitlines() if line.strip()]
        self.assertTrue(licence)
        for line in licence:
            self.assertIn("\n " + line + "\n", text)


# ---- an overlay of the system in this namespace ----------------------------------------
def _unescape(path):
    return re.sub(r"\\([0-7]{3})", lambda m: chr(int(m.group(1), 8)), path)


def mounts():
    """[(mount point, file system type, super options)] in mount order."""
    out = []
    with open("/proc/self/mountinfo") as f:
        for line in f:
            left, right = line.split(" - ", 1)
            fstype, _, options = right.split()[:3]
            out.append((_unescape(left.split()[4]), fstype, options))
    return out


class SystemOverlay:
    """Overlays over /usr, /var and /etc whose changes land on a tmpfs at `scratch`.

    Mounts below a covered folder (the sandbox's /etc/hosts and CA bundle) are carried over
    onto the overlay, so the test network keeps working."""

    TARGETS = ("/usr", "/var", "/etc")

    def __init__(self, scratch):
        self.scratch = scratch
        self.mounted = []
        os.makedirs(scratch, exist_ok=True)
        run("mount", "-t", "tmpfs", "-o", "mode=0755,size=2g", "tmpfs", scratch)
        self.mounted.append(scratch)
        try:
            for target in self.TARGETS:
                self._cover(target)
        except BaseException:
            self.close()
            raise

    def upper(self, target):
        return os.path.join(self.scratch, target.strip("/"), "upper")

    def _cover(self, target):
        name = target.strip("/")
        inner = [m for m, _, _ in mounts() if m.startswith(target + "/")]
        held = []
        for i, point in enumerate(inner):
            hold = os.path.join(self.scratch, "hold", "%s-%d" % (name, i))
            os.makedirs(os.path.dirname(hold), exist_ok=True)
            if os.path.isdir(point):
                os.makedirs(hold)
            else:
                open(hold, "w").close()
            run("mount", "--bind", point, hold)
            held.append((point, hold))
        upper, work = self.upper(target), os.path.join(self.scratch, name, "work")
        os.makedirs(upper)
        os.makedirs(work)
        run("mount", "-t", "overlay", "overlay",
            "-o", "lowerdir=%s,upperdir=%s,workdir=%s" % (target, upper, work), target)
        self.mounted.append(target)
        for point, hold in held:
            run("mount", "--bind", hold, point)
            self.mounted.append(point)
            run("umount", hold)

    def covers(self, target):
        """True when the last mount on `target` is this overlay (dpkg may write there)."""
        top = [(fs, opts) for m, fs, opts in mounts() if m == target]
        return bool(top) and top[-1][0] == "overlay" and ("upperdir=" + self.upper(target)) in top[-1][1]

    def close(self):
        for point in reversed(self.mounted):
            subprocess.run(["umount", "--lazy", point], capture_output=True)
        self.mounted = []


def _set_child_subreaper():
    # gtk-launch starts the program and exits; as subreaper this process becomes the
    # program's parent and can wait for it.
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "prctl(PR_SET_CHILD_SUBREAPER)")


def _wait_child(pid, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            done, _ = os.waitpid(pid, os.WNOHANG)
        except ChildProcessError:
            return True
        if done:
            return True
        time.sleep(0.1)
    return False


def _read(path):
    try:
        with open(path, errors="replace") as f:
            return f.read()
    except FileNotFoundError:
        return ""


def notify_calls(monitor_text):
    """[(summary, desktop-entry hint or None)] of the Notify calls in dbus-monitor output."""
    calls = []
    for block in re.split(r"\n(?=method call )", monitor_text):
        if "member=Notify" not in block:
            continue
        strings = re.findall(r'^\s*string "((?:[^"\\]|\\.)*)"', block, re.M)
        hint = re.search(r'dict entry\(\s*string "desktop-entry"\s*variant\s*string "((?:[^"\\]|\\.)*)"', block)
        # app_name, app_icon, summary, body come first among the call's texts.
        calls.append((strings[2] if len(strings) > 2 else None, hint.group(1) if hint else None))
    return calls


class InstalledPackage(E2ETestCase):
    needs_program = False

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        deb = os.path.abspath(deb_path())
        cls.overlay = SystemOverlay(os.path.join(cls.env.workdir, "system-overlay"))
        try:
            for target in SystemOverlay.TARGETS:
                if not cls.overlay.covers(target):
                    raise AssertionError("%s is not overlaid; refusing to install onto the machine" % target)
            env = {"PATH": ROOT_PATH, "LANG": "C.UTF-8", "DEBIAN_FRONTEND": "noninteractive"}
            run("dpkg", "--install", deb, env=env)
        except BaseException:
            cls.overlay.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.overlay.close()
        super().tearDownClass()

    def test_dpkg_installed_the_files_into_the_overlay(self):
        status = run("dpkg-query", "--show", "--showformat=${Status} ${Version}", PACKAGE).decode()
        self.assertEqual(status, "install ok installed " + DEB_VERSION)
        listed = set(run("dpkg-query", "--listfiles", PACKAGE).decode().split("\n"))
        for name in FILES:
            with self.subTest(path=name):
                self.assertIn("/" + name, listed)
                # Written by dpkg into the overlay, not found on the machine.
                self.assertTrue(os.path.isfile(os.path.join(self.overlay.upper("/usr"), name[len("usr/"):])))
        self.assertEqual(run("man", "-w", PACKAGE).decode().strip(), "/usr/share/man/man1/%s.1.gz" % PACKAGE)

    def test_started_from_the_desktop_entry(self):
        entry_path = "/" + ENTRY
        with open(entry_path, encoding="utf-8") as f:
            entry = read_entry(f.read())
        dirs = self.env.user_dirs()
        env = self.env.user_env(dirs)
        env["XDG_DATA_DIRS"] = "/usr/share"
        env["KALMORA_URL"] = "https://admin.kalmora.de/?tag=" + TAG

        monitor_log = os.path.join(self.env.workdir, "package-monitor.log")
        with open(monitor_log, "w") as out:
            monitor = subprocess.Popen(
                ["dbus-monitor", "--address", self.env.bus.address,
                 "type='method_call',interface='org.freedesktop.Notifications',member='Notify'"],
                stdout=out, stderr=subprocess.STDOUT)
        self.addCleanup(lambda: (monitor.terminate(), monitor.wait()))
        self.server.wait_for(lambda s: "member=NameLost" in _read(monitor_log), timeout=20, what="the bus monitor")

        _set_child_subreaper()
        launch_log = os.path.join(self.env.workdir, "gtk-launch.log")
        mark = self.server.mark()
        with open(launch_log, "wb") as out:
            launched = subprocess.run(["gtk-launch", IDENTIFIER], env=env, stdin=subprocess.DEVNULL,
                                      stdout=out, stderr=subprocess.STDOUT)
        self.assertEqual(launched.returncode, 0, _read(launch_log))

        window = self.wait_window(env)
        pid = int(run("xdotool", "getwindowpid", str(window), env=env).decode())
        self.addCleanup(self.stop, pid)
        # The window belongs to the installed program, started by gtk-launch for this test.
        self.assertEqual(os.readlink("/proc/%d/exe" % pid), "/usr/bin/" + PACKAGE)
        self.assertEqual(self.parent_of(pid), os.getpid())
        with open("/proc/%d/environ" % pid, "rb") as f:
            environ = dict(v.split(b"=", 1) for v in f.read().split(b"\0") if b"=" in v)
        # Started from the installed entry, and (StartupNotify=true) with a startup sequence
        # begun by the launcher.
        self.assertEqual(environ.get(b"GIO_LAUNCHED_DESKTOP_FILE"), entry_path.encode())
        self.assertIn(b"DESKTOP_STARTUP_ID", environ)

        wm_class = re.findall(r'"([^"]*)"', run("xprop", "-id", str(window), "WM_CLASS", env=env).decode())
        self.assertEqual(len(wm_class), 2, wm_class)
        self.assertEqual(wm_class[1], entry["StartupWMClass"])

        self.server.wait_report(since=mark, tag=TAG, event="load")
        history_before = len(self.env.notifications.history())
        out = self.server.run(TAG, "return typeof window.webkit.messageHandlers.notify.postMessage("
                                   "{title: 'Paket installiert', body: 'aus dem Eintrag gestartet'});")
        self.assertEqual(out.get("value"), "undefined", out)

        # The daemon showed it, and the call it got names the desktop entry.
        self.server.wait_for(lambda s: len(self.env.notifications.history()) > history_before,
                             timeout=20, what="the notification in the daemon's history")
        shown = self.env.notifications.history()[0]
        self.assertEqual((shown["summary"], shown["body"], shown["appname"]),
                         ("Paket installiert", "aus dem Eintrag gestartet", APP["productName"]))
        self.server.wait_for(lambda s: notify_calls(_read(monitor_log)), timeout=20, what="the Notify call")
        calls = notify_calls(_read(monitor_log))
        self.assertEqual(calls, [("Paket installiert", os.path.basename(entry_path)[:-len(".desktop")])])

    # ---- helpers -------------------------------------------------------------------------
    def wait_window(self, env, timeout=60.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % re.escape(APP["productName"])],
                               env=env, capture_output=True, text=True)
            if r.stdout.split():
                return int(r.stdout.split()[0])
            time.sleep(0.2)
        raise AssertionError("no window of the launched program within %ss" % timeout)

    @staticmethod
    def parent_of(pid):
        with open("/proc/%d/stat" % pid) as f:
            return int(f.read().rsplit(")", 1)[1].split()[1])

    @staticmethod
    def stop(pid):
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            return
        if not _wait_child(pid, 10):
            os.kill(pid, signal.SIGKILL)
            _wait_child(pid, 10)


if __name__ == "__main__":
    main(lambda parser: parser.add_argument("--deb", help="path of the Debian package to test"))
