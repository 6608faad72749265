#!/usr/bin/env python3
"""The web view's profile lives in the user's folders and survives a restart."""

import os
import sys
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


if __name__ == "__main__":
    main()
