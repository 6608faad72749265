#!/usr/bin/env python3
"""Closing the window asks the page; the session's end keeps what the page stored.

Closing: a page with a draft and a before-unload handler makes the program ask the user (its
own German question, a dialog of the window); "stay" keeps the window and the draft, "leave"
ends the program with status 0. A handler that never returns does not keep the user from
quitting. Session end: the signals a desktop sends to stop a program close the window without
asking the page, and what the page wrote to localStorage just before is there after a restart.
"""

import re
import signal
import subprocess
import sys
import time
import uuid

sys.dont_write_bytecode = True
from harness.desktop import SessionBus, SessionManager  # noqa: E402
from harness.testcase import E2ETestCase, main  # noqa: E402

QUESTION = "Seite verlassen?"
PAGE = "https://admin.kalmora.de/"

# A draft field over the top left of the page, and a before-unload handler that objects (the
# engine asks only for a page the user has interacted with: the draft is typed for real).
# The handler reports each run to the fixture server before it answers.
DRAFT_PAGE = """
var area = document.createElement('textarea');
area.id = 'draft';
area.style = 'position:fixed;left:0;top:0;width:400px;height:200px;z-index:1';
document.body.appendChild(area);
window.addEventListener('beforeunload', function (e) {
  navigator.sendBeacon('/__report', JSON.stringify({tag: '%(tag)s', event: 'beforeunload'}));
  e.preventDefault();
  e.returnValue = '';
});
return 'ready';
"""

# A before-unload handler that reports and then never returns.
LOOPING_HANDLER = """
window.addEventListener('beforeunload', function () {
  navigator.sendBeacon('/__report', JSON.stringify({tag: '%(tag)s', event: 'beforeunload'}));
  for (;;) {}
});
return 'ready';
"""


def wait_question(app, timeout=20.0):
    """The program's leave question (a window of its own), once it shows."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = app.find_windows(title=QUESTION)
        if found:
            return found[0]
        time.sleep(0.1)
    raise AssertionError("no question %r was shown" % QUESTION)


class Closing(E2ETestCase):
    def x(self, app, *cmd):
        return app._x("xdotool", *cmd)

    def answer(self, app, dialog, key):
        self.x(app, "windowfocus", "--sync", str(dialog))
        self.x(app, "key", "--clearmodifiers", key)

    def type_draft(self, app, tag, text):
        self.assertEqual(self.server.run(tag, DRAFT_PAGE % {"tag": tag}).get("value"), "ready")
        app.click(50, 50)
        self.x(app, "type", "--delay", "20", text)
        got = lambda: self.server.run(tag, "return document.getElementById('draft').value;")
        deadline = time.monotonic() + 10
        while got().get("value") != text and time.monotonic() < deadline:
            time.sleep(0.2)
        self.assertEqual(got().get("value"), text)

    def test_draft_page_asks_stay_keeps_leave_quits(self):
        tag, draft = "draft", "Entwurf 42"
        mark = self.server.mark()
        with self.launch(url=PAGE + "?tag=" + tag) as app:
            self.server.wait_report(since=mark, event="load", tag=tag)
            self.type_draft(app, tag, draft)

            # Stay: the window, the page and the draft remain.
            asked = self.server.mark()
            app.close(timeout=0.1)
            dialog = wait_question(app)
            self.server.wait_report(since=asked, event="beforeunload", tag=tag)
            self.assertIn("WM_TRANSIENT_FOR", app._x("xprop", "-id", str(dialog)).stdout)
            self.answer(app, dialog, "alt+b")
            deadline = time.monotonic() + 10
            while app.find_windows(title=QUESTION) and time.monotonic() < deadline:
                time.sleep(0.1)
            self.assertEqual(app.find_windows(title=QUESTION), [])
            # The answer is given; nothing closes the window afterwards (a deadline would
            # have passed by now).
            time.sleep(4)
            self.assertTrue(app.running(), app.stderr())
            self.assertEqual(len(app.find_windows()), 1)
            kept = self.server.run(tag, "return document.getElementById('draft').value;")
            self.assertEqual(kept.get("value"), draft)

            # Leave: asked again, and the program ends normally.
            asked = self.server.mark()
            app.close(timeout=0.1)
            dialog = wait_question(app)
            self.server.wait_report(since=asked, event="beforeunload", tag=tag)
            self.answer(app, dialog, "alt+v")
            self.assertEqual(app.wait_exit(30), 0, app.stderr())

    def test_page_without_objection_closes_after_its_handler_ran(self):
        # The handler leaves a mark in the page's storage: the engine keeps it across the
        # restart on the same profile, so it shows that the handler ran on closing.
        tag, mark_value = "plain", uuid.uuid4().hex
        dirs = self.env.user_dirs()
        mark = self.server.mark()
        with self.launch(url=PAGE + "?tag=" + tag, dirs=dirs) as app:
            self.server.wait_report(since=mark, event="load", tag=tag)
            handler = ("window.addEventListener('beforeunload', function () {"
                       " localStorage.setItem('closed_by', '%s'); }); return 'ready';"
                       % mark_value)
            self.assertEqual(self.server.run(tag, handler).get("value"), "ready")
            app.click(50, 50)
            self.assertEqual(app.close(), 0, app.stderr())
            self.assertEqual(app.find_windows(title=QUESTION), [])

        mark = self.server.mark()
        with self.launch(url=PAGE + "?tag=plain-again", dirs=dirs):
            self.server.wait_report(since=mark, event="load", tag="plain-again")
            got = self.server.run("plain-again", "return localStorage.getItem('closed_by');")
            self.assertEqual(got.get("value"), mark_value, got)

    def test_handler_that_never_returns_does_not_keep_the_window(self):
        tag = "loop"
        mark = self.server.mark()
        with self.launch(url=PAGE + "?tag=" + tag) as app:
            self.server.wait_report(since=mark, event="load", tag=tag)
            self.assertEqual(self.server.run(tag, LOOPING_HANDLER % {"tag": tag}).get("value"),
                             "ready")
            app.click(50, 50)  # the user has interacted: the page could ask
            asked = self.server.mark()
            # The page was asked (its handler ran) and the program ended all the same.
            self.assertEqual(app.close(timeout=30), 0, app.stderr())
            self.server.wait_report(since=asked, event="beforeunload", tag=tag)


class SessionEnd(E2ETestCase):
    def test_session_manager_end_closes_without_asking_and_keeps_storage(self):
        bus = SessionBus(self.env.workdir)
        manager = None
        try:
            manager = SessionManager(self.env.workdir,
                                     dict(self.env.base_env(), DBUS_SESSION_BUS_ADDRESS=bus.address))
            env = {"DBUS_SESSION_BUS_ADDRESS": bus.address,
                   "DESKTOP_AUTOSTART_ID": "kalmora-e2e-start"}
            value, dirs, tag = uuid.uuid4().hex, self.env.user_dirs(), "session"
            mark = self.server.mark()
            with self.launch(url=PAGE + "?tag=" + tag, dirs=dirs, extra_env=env) as app:
                self.server.wait_report(since=mark, event="load", tag=tag)
                # Other clients of the session may register too: ours is the one with the
                # application's identifier and the start's identifier.
                client = manager.wait_line(
                    r"register (\S+) de\.vantor\.kalmora\.admin kalmora-e2e-start$").group(1)
                response = r"response %s (\d) (.*)$" % re.escape(client)
                self.type_draft_and_store(app, tag, value)
                asked = self.server.mark()

                # The question before the end: nothing here holds the session up, and the
                # window stays until the end comes.
                manager.send("query", client)
                self.assertEqual(manager.wait_line(response).groups(), ("1", ""))
                self.assertTrue(app.running())
                self.assertEqual(len(app.find_windows()), 1)

                manager.send("end", client)
                self.assertEqual(app.wait_exit(30), 0, app.stderr())
                self.assertEqual(manager.wait_line(response, count=2).groups(), ("1", ""))
                self.assertIsNone(self.server.find_report(since=asked, event="beforeunload"))

            mark = self.server.mark()
            with self.launch(url=PAGE + "?tag=session-again", dirs=dirs):
                self.server.wait_report(since=mark, event="load", tag="session-again")
                got = self.server.run("session-again",
                                      "return localStorage.getItem('kalmora_e2e');")
                self.assertEqual(got.get("value"), value, got)
        finally:
            if manager is not None:
                manager.stop()
            bus.stop()

    def type_draft_and_store(self, app, tag, value):
        """A draft with an objecting handler, and `value` stored just now."""
        self.assertEqual(self.server.run(tag, DRAFT_PAGE % {"tag": tag}).get("value"), "ready")
        app.click(50, 50)
        app._x("xdotool", "type", "x")
        stored = self.server.run(tag, "localStorage.setItem('kalmora_e2e', '%s');"
                                      "return localStorage.getItem('kalmora_e2e');" % value)
        self.assertEqual(stored.get("value"), value, stored)

    def test_storage_written_just_before_a_stop_signal_survives(self):
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                self.stop_and_restart(sig)

    def test_stop_signal_while_the_question_shows_ends_without_an_answer(self):
        value, dirs, tag = uuid.uuid4().hex, self.env.user_dirs(), "asking"
        mark = self.server.mark()
        with self.launch(url=PAGE + "?tag=" + tag, dirs=dirs) as app:
            self.server.wait_report(since=mark, event="load", tag=tag)
            self.type_draft_and_store(app, tag, value)
            app.close(timeout=0.1)
            wait_question(app)
            app.proc.send_signal(signal.SIGTERM)
            self.assertEqual(app.wait_exit(30), 0, app.stderr())

        mark = self.server.mark()
        with self.launch(url=PAGE + "?tag=asking-again", dirs=dirs):
            self.server.wait_report(since=mark, event="load", tag="asking-again")
            got = self.server.run("asking-again", "return localStorage.getItem('kalmora_e2e');")
            self.assertEqual(got.get("value"), value, got)

    def stop_and_restart(self, sig):
        value = uuid.uuid4().hex
        dirs = self.env.user_dirs()
        tag = "store-" + sig.name
        mark = self.server.mark()
        with self.launch(url=PAGE + "?tag=" + tag, dirs=dirs) as app:
            self.server.wait_report(since=mark, event="load", tag=tag)
            # A draft with an objecting handler: the session's end does not ask.
            asked = self.server.mark()
            self.type_draft_and_store(app, tag, value)
            time.sleep(0.1)
            app.proc.send_signal(sig)
            self.assertEqual(app.wait_exit(30), 0, app.stderr())
            self.assertEqual(app.find_windows(title=QUESTION), [])
            self.assertIsNone(self.server.find_report(since=asked, event="beforeunload"))

        mark = self.server.mark()
        again = tag + "-again"
        with self.launch(url=PAGE + "?tag=" + again, dirs=dirs):
            self.server.wait_report(since=mark, event="load", tag=again)
            got = self.server.run(again, "return localStorage.getItem('kalmora_e2e');")
            self.assertEqual(got.get("value"), value, got)


if __name__ == "__main__":
    main()
