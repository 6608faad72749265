#!/usr/bin/env python3
"""The web view's profile lives in the user's folders and survives a restart."""

import glob
import os
import sys
import time
import uuid

sys.dont_write_bytecode = True
from harness.testcase import E2ETestCase, main  # noqa: E402

APP_ID = "de.vantor.kalmora.admin"


class Profile(E2ETestCase):
    def test_cookie_and_storage_survive_a_restart_with_the_same_folders(self):
        value = uuid.uuid4().hex
        cookie = "kalmora_e2e=%s; max-age=86400; path=/; secure" % value
        dirs = self.env.user_dirs()
        mark = self.server.mark()
        with self.launch(url="https://admin.kalmora.de/first?tag=p1&cookie=" +
                         cookie.replace(" ", "%20").replace(";", "%3B"), dirs=dirs) as app:
            rep = self.server.wait_report(since=mark, event="load", tag="p1")
            self.assertIn("kalmora_e2e=" + value, rep["data"]["cookie"])
            stored = self.server.run("p1", "localStorage.setItem('kalmora_e2e', '%s');"
                                           "return localStorage.getItem('kalmora_e2e');" % value)
            self.assertEqual(stored.get("value"), value, stored)
            # End the program the way a user does: close its only window.
            self.assertEqual(app.close(), 0, app.stderr())

        self.assertTrue(os.listdir(os.path.join(dirs.data, APP_ID)),
                        "nothing stored under $XDG_DATA_HOME/" + APP_ID)
        self.assertTrue(os.path.isdir(os.path.join(dirs.cache, APP_ID)),
                        "no $XDG_CACHE_HOME/" + APP_ID)

        mark = self.server.mark()
        with self.launch(url="https://admin.kalmora.de/second?tag=p2", dirs=dirs):
            rep = self.server.wait_report(since=mark, event="load", tag="p2")
            self.assertIn("kalmora_e2e=" + value, rep["data"]["cookie"])
            sent = self.server.page_requests(host="admin.kalmora.de", since=mark)[0]
            self.assertIn("kalmora_e2e=" + value, sent["cookie"])
            got = self.server.run("p2", "return localStorage.getItem('kalmora_e2e');")
            self.assertEqual(got.get("value"), value, got)

        # Control: other user folders start with an empty profile, so what came back above
        # came from these folders and not from some place shared by every user.
        mark = self.server.mark()
        with self.launch(url="https://admin.kalmora.de/third?tag=p3"):
            rep = self.server.wait_report(since=mark, event="load", tag="p3")
            self.assertNotIn("kalmora_e2e", rep["data"]["cookie"])
            got = self.server.run("p3", "return localStorage.getItem('kalmora_e2e');")
            self.assertIsNone(got.get("value"), got)


def _wait_unused(folder, timeout=20):
    """Waits until no process holds a file under `folder` open (the engine's processes may
    outlive the program for a moment)."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        held = False
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                fds = os.listdir("/proc/%s/fd" % pid)
            except OSError:
                continue
            for fd in fds:
                try:
                    if os.readlink("/proc/%s/fd/%s" % (pid, fd)).startswith(folder):
                        held = True
                except OSError:
                    pass
        if not held:
            return
        time.sleep(0.1)


def _damage(kind, path):
    """Leaves the store at `path` as a power cut or a full disk may."""
    if kind == "garbage":
        with open(path, "wb") as f:
            f.write(os.urandom(4096))
    elif kind == "truncated":
        with open(path, "r+b") as f:
            f.truncate(max(100, os.path.getsize(path) // 3))
    elif kind == "zero bytes":
        open(path, "wb").close()


class DamagedProfile(E2ETestCase):
    """A damaged store is set aside once (kept beside it), the engine starts it afresh, and
    what is stored after that survives the next start again."""

    def run_once(self, dirs, tag, cookie=None, storage=None):
        url = "https://admin.kalmora.de/%s?tag=%s" % (tag, tag)
        if cookie:
            url += "&cookie=" + ("%s; max-age=86400; path=/; secure" % cookie).replace(
                " ", "%20").replace(";", "%3B")
        mark = self.server.mark()
        with self.launch(url=url, dirs=dirs) as app:
            rep = self.server.wait_report(since=mark, event="load", tag=tag)
            got = self.server.run(tag, "return localStorage.getItem('k');")
            if storage:
                self.server.run(tag, "localStorage.setItem('k', '%s');" % storage)
            self.assertEqual(app.close(), 0, app.stderr())
            return rep["data"]["cookie"], got.get("value"), app.stderr()

    def test_damaged_stores(self):
        cases = [("cookies", "garbage"), ("cookies", "truncated"), ("cookies", "zero bytes"),
                 ("storage", "garbage")]
        for store, kind in cases:
            with self.subTest(store=store, kind=kind):
                dirs = self.env.user_dirs()
                profile = os.path.join(dirs.data, APP_ID)
                self.run_once(dirs, "a", cookie="first=1", storage="eins")
                path = (os.path.join(profile, "cookies.sqlite") if store == "cookies" else
                        glob.glob(os.path.join(profile, "localstorage", "*.localstorage"))[0])
                _wait_unused(profile)
                _damage(kind, path)

                cookie, stored, err = self.run_once(dirs, "b", cookie="second=2", storage="zwei")
                set_aside = glob.glob(path + ".damaged-*")
                if kind == "zero bytes":
                    # An empty file is an empty database: nothing to set aside.
                    self.assertEqual(set_aside, [])
                else:
                    self.assertEqual(len(set_aside), 1, os.listdir(os.path.dirname(path)))
                    self.assertEqual(err.count("was set aside"), 1, err)
                if store == "cookies":
                    self.assertNotIn("first=1", cookie)
                else:
                    self.assertIsNone(stored)

                cookie, stored, err = self.run_once(dirs, "c")
                self.assertIn("second=2", cookie)
                self.assertEqual(stored, "zwei")
                self.assertNotIn("set aside", err)

    def test_a_profile_that_cannot_be_written_is_said_once(self):
        if not self.env.notifications.proc:
            self.skipTest("no dunst on this machine")
        dirs = self.env.user_dirs()
        blocked = os.path.join(dirs.root, "not-a-folder")
        with open(blocked, "w") as f:
            f.write("a file where the data folder should be")
        mark = self.server.mark()
        with self.launch(url="https://admin.kalmora.de/?tag=ro", dirs=dirs,
                         extra_env={"XDG_DATA_HOME": blocked}) as app:
            self.server.wait_report(since=mark, event="load", tag="ro")
            notices = []
            for _ in range(100):
                notices = [n for n in self.env.notifications.history()
                           if "nicht gespeichert" in n["body"]]
                if notices:
                    break
                self.server.wait_for(lambda s: True, timeout=0.1)
            self.assertEqual(len(notices), 1, self.env.notifications.history())
            self.assertIn(os.path.join(blocked, APP_ID), notices[0]["body"])
            self.assertEqual(app.stderr().count("cannot be written"), 1, app.stderr())


if __name__ == "__main__":
    main()
