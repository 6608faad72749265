#!/usr/bin/env python3
"""Downloads: every kind lands in the user's download folder under a safe, free name, never
replacing a file; the user is told of each outcome by a desktop notification, a long download
shows its progress, and activating the notification of a saved file shows it in the file
manager."""

import base64
import os
import subprocess
import sys
import time
import urllib.parse

sys.dont_write_bytecode = True
from harness.fixture_server import download_bytes  # noqa: E402
from harness.testcase import E2ETestCase, main  # noqa: E402

HOSTED = "https://admin.kalmora.de"
SIZE = 3000

# How the page starts each kind of download, as the body of an async function with `name`,
# `url` (an attachment of the fixture server) and `b64` (the same bytes) in scope.
STARTERS = {
    # Later, so that the page's answer to the harness is not cut off by the navigation.
    "attachment": "setTimeout(() => { location.href = url; }, 300);",
    "anchor": "const a = document.createElement('a'); a.href = url; a.download = name;"
              " document.body.append(a); a.click();",
    "blob": "const bytes = Uint8Array.from(atob(b64), c => c.charCodeAt(0));"
            " const a = document.createElement('a');"
            " a.href = URL.createObjectURL(new Blob([bytes])); a.download = name; a.click();",
    "data": "const a = document.createElement('a');"
            " a.href = 'data:application/octet-stream;base64,' + b64; a.download = name;"
            " a.click();",
}


class BusMonitor:
    """Copies of the calls to the notification service and the file manager on a bus."""

    def __init__(self, env, path):
        self.path = path
        self.out = open(path, "w")
        self.proc = subprocess.Popen(
            ["dbus-monitor", "--session",
             "type='method_call',interface='org.freedesktop.Notifications'",
             "type='method_call',interface='org.freedesktop.FileManager1'"],
            env=env, stdout=self.out, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 20
        while "NameLost" not in self.text() and time.monotonic() < deadline:
            time.sleep(0.1)

    def text(self):
        with open(self.path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def stop(self):
        self.proc.terminate()
        self.proc.wait()
        self.out.close()


class Downloads(E2ETestCase):
    def setUp(self):
        if not self.env.notifications.proc:
            self.skipTest("no dunst on this machine")
        self.dirs = self.env.user_dirs()
        # The user's own download folder, which does not exist yet.
        self.folder = os.path.join(self.dirs.home, "Herunterladen")
        with open(os.path.join(self.dirs.config, "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOWNLOAD_DIR="$HOME/Herunterladen"\n')
        self.monitor = BusMonitor(self.env.base_env(), os.path.join(self.dirs.root, "bus.log"))
        self.addCleanup(self.monitor.stop)

    def files(self):
        return sorted(os.listdir(self.folder)) if os.path.isdir(self.folder) else []

    def read(self, name):
        with open(os.path.join(self.folder, name), "rb") as f:
            return f.read()

    def start(self, tag, kind, name, seed, **extra):
        query = dict(name=name, size=str(extra.pop("size", SIZE)), seed=seed, **extra)
        url = HOSTED + "/__download?" + urllib.parse.urlencode(query)
        b64 = base64.b64encode(download_bytes(seed, int(query["size"]))).decode()
        code = "const name = %r, url = %r, b64 = %r; %s return 1;" % (name, url, b64,
                                                                      STARTERS[kind])
        self.assertEqual(self.server.run(tag, code).get("value"), 1)

    def wait_file(self, name, content, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if name in self.files() and self.read(name) == content:
                return
            time.sleep(0.1)
        self.fail("%s with the downloaded bytes did not appear; the folder has %r"
                  % (name, self.files()))

    def wait_notification(self, summary, text, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for n in self.env.notifications.history():
                if n["summary"] == summary and text in n["body"]:
                    return n
            time.sleep(0.2)
        self.fail("no notification %r naming %r; shown: %r"
                  % (summary, text, self.env.notifications.history()))

    def settled(self):
        """No partial file is left once every download has ended."""
        leftovers = [f for f in self.files() if f.endswith((".part", ".wkdownload"))]
        self.assertEqual(leftovers, [])

    def test_every_kind_gets_a_free_safe_name_and_replaces_nothing(self):
        mark = self.server.mark()
        with self.launch(url=HOSTED + "/?tag=d", dirs=self.dirs):
            self.server.wait_report(since=mark, tag="d", event="load")
            for kind in STARTERS:
                # (suggested name, seed, the name it must end with, a file there before)
                cases = [
                    ("%s-neu.csv" % kind, kind + "1", "%s-neu.csv" % kind, None),
                    ("%s-bericht.csv" % kind, kind + "2", "%s-bericht (1).csv" % kind, b"alt"),
                    ("../../%s-pfad.csv" % kind, kind + "3", None, None),
                ]
                for suggested, seed, final, before in cases:
                    with self.subTest(kind=kind, suggested=suggested):
                        if before is not None:
                            os.makedirs(self.folder, exist_ok=True)
                            taken = os.path.join(self.folder, "%s-bericht.csv" % kind)
                            with open(taken, "wb") as f:
                                f.write(before)
                        present = set(self.files())
                        self.start("d", kind, suggested, seed)
                        content = download_bytes(seed, SIZE)
                        if final is None:
                            # Whatever the engine made of the path, it stays in the folder
                            # and keeps the name's last part.
                            deadline = time.monotonic() + 30
                            new = []
                            while not new and time.monotonic() < deadline:
                                new = [f for f in set(self.files()) - present
                                       if not f.endswith((".part", ".wkdownload"))]
                                time.sleep(0.1)
                            self.assertEqual(len(new), 1, self.files())
                            final = new[0]
                            self.assertTrue(final.endswith("%s-pfad.csv" % kind), final)
                            self.assertFalse(final.startswith("."), final)
                        self.wait_file(final, content)
                        if before is not None:
                            self.assertEqual(self.read("%s-bericht.csv" % kind), before)
                        self.wait_notification("Download abgeschlossen", "\u201e%s\u201c" % final)
            self.settled()
            # Nothing was written outside the download folder.
            outside = [os.path.join(d, f) for d, _, fs in os.walk(self.dirs.home)
                       for f in fs if "pfad" in f and d != self.folder]
            self.assertEqual(outside, [])

    def test_failed_long_and_activated_downloads(self):
        mark = self.server.mark()
        with self.launch(url=HOSTED + "/?tag=f", dirs=self.dirs):
            self.server.wait_report(since=mark, tag="f", event="load")

            # The connection ends half-way: no file, and the user is told.
            self.start("f", "attachment", "abbruch.csv", "cut", size=200000, cut="1")
            self.wait_notification("Download fehlgeschlagen", "\u201eabbruch.csv\u201c")
            self.assertEqual([f for f in self.files() if "abbruch" in f], [])

            # A download of some seconds shows its progress; its outcome replaces that.
            self.start("f", "attachment", "langsam.bin", "slow", size=400000, slow="5")
            self.wait_file("langsam.bin", download_bytes("slow", 400000))
            self.wait_notification("Download abgeschlossen", "\u201elangsam.bin\u201c")
            self.assertIn("Download l\u00e4uft", self.monitor.text())
            self.assertIn('string "value"', self.monitor.text())
            summaries = [n["summary"] for n in self.env.notifications.history()
                         if "langsam.bin" in n["body"]]
            self.assertEqual(summaries, ["Download abgeschlossen"],
                             "the progress notification was replaced, not left beside it")

            # Activating the notification of a saved file shows it in the file manager.
            self.env.notifications.history()  # closes what is shown
            self.start("f", "blob", "zeigen.txt", "show")
            self.wait_file("zeigen.txt", download_bytes("show", SIZE))
            uri = "file://" + urllib.parse.quote(os.path.join(self.folder, "zeigen.txt"))
            deadline = time.monotonic() + 30
            while "ShowItems" not in self.monitor.text() and time.monotonic() < deadline:
                subprocess.run(["dunstctl", "action", "0"], env=self.env.base_env(),
                               capture_output=True)
                time.sleep(0.5)
            log = self.monitor.text()
            self.assertIn("member=ShowItems", log)
            self.assertIn(uri, log[log.index("member=ShowItems"):])
            self.settled()


if __name__ == "__main__":
    main()
