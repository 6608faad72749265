#!/usr/bin/env python3
"""A page whose web process dies comes back.

The web-content process is killed as an out-of-memory killer or a crash would end it. Once:
the window loads its address again by itself, and the new page reaches the host through the
command bridge and is still held to the navigation rule. Twice within a short time: the window
shows the program's German recovery page at the local origin, and its button brings the
page back.
"""

import os
import signal
import sys
import time

sys.dont_write_bytecode = True
from harness.testcase import E2ETestCase, main  # noqa: E402

START = "https://admin.kalmora.de/start?tag=%s"
BUTTON_RGB = (0x25, 0x63, 0xEB)  # the recovery page's button


class Recovery(E2ETestCase):
    def start(self, tag):
        url = START % tag
        mark = self.server.mark()
        ctx = self.launch(url=url)
        app = ctx.__enter__()
        self.addCleanup(ctx.__exit__, None, None, None)
        self.server.wait_report(since=mark, event="load", tag=tag, href=url)
        return app, url

    def kill_web_process(self, app):
        pids = app.web_processes()
        self.assertTrue(pids, "no web process found")
        for pid in pids:
            os.kill(pid, signal.SIGKILL)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and set(pids) & set(app.web_processes()):
            time.sleep(0.1)

    def test_killed_once_the_page_comes_back_and_works(self):
        tag = "crash-once"
        app, url = self.start(tag)
        mark = self.server.mark()
        self.kill_web_process(app)
        self.server.wait_report(since=mark, event="load", tag=tag, href=url)
        got = self.server.run(tag, "return await window.__HOST__.core.invoke('app.name');")
        self.assertEqual(got.get("value"), "Kalmora Admin", got)
        # The navigation rule still holds for the new page.
        self.server.command(tag, "go", url="https://foreign.test/after-crash")
        self.assertTrue(app.user_dirs.wait_handled("https://foreign.test/after-crash"),
                        app.user_dirs.handled())
        self.assertStaysAlive(tag)
        self.assertEqual(self.server.page_requests(host="foreign.test", since=mark), [])

    def test_killed_twice_the_recovery_page_brings_it_back(self):
        tag = "crash-twice"
        app, url = self.start(tag)
        mark = self.server.mark()
        self.kill_web_process(app)
        self.server.wait_report(since=mark, event="load", tag=tag, href=url)
        mark = self.server.mark()
        self.kill_web_process(app)
        app.wait_page(lambda t, u: u.startswith("localapp://host/") and t == "Kalmora Admin",
                      what="the recovery page")
        # Nothing was loaded again on its own after the second end.
        self.assertIsNone(self.server.alive(tag, 3))
        self.assertEqual(self.server.page_requests(host="admin.kalmora.de", since=mark), [])
        # A real click on the page's button (found by its colour on the screen).
        button = app.find_colour(BUTTON_RGB)
        self.assertIsNotNone(button, "no button on the recovery page")
        app.click(*button)
        self.server.wait_report(since=mark, event="load", tag=tag, href=url)
        got = self.server.run(tag, "return await window.__HOST__.core.invoke('app.name');")
        self.assertEqual(got.get("value"), "Kalmora Admin", got)


if __name__ == "__main__":
    main()
