#!/usr/bin/env python3
"""Notification titles and bodies show exactly as the page gave them, whether the notification
daemon lays out markup in bodies or not.

Each case runs dunst on a session bus of its own (harness OwnNotifications), configured with
"markup = full" (it then announces "body-markup" and parses bodies as Pango markup) or with
"markup = no" (it announces nothing of the kind and shows bodies as they come), and with the
format "%s\\n%b": summary, line break, body. What dunst shows is read from its history: the
"message" there is the markup it lays out, and Pango (harness MarkupText) turns that into the
text on screen. A body that reaches a markup daemon unescaped shows without its tags, with a
clickable link, or (where it does not parse) as whatever dunst strips it to; the cases fail then.
"""

import json
import os
import sys

sys.dont_write_bytecode = True
from harness.desktop import MarkupText, OwnNotifications  # noqa: E402
from harness.testcase import E2ETestCase, main  # noqa: E402

HOSTED = "https://admin.kalmora.de"

DUNSTRC = """[global]
    markup = %s
    format = "%%s\\n%%b"
"""

# (title, body) as the page sends them; each must show exactly so.
CASES = [
    ("Tags", "<b>bold</b> and <i>italic</i>"),
    ("Entity", "&amp; stays &amp;, &lt; stays &lt;"),
    ("Link", '<a href="https://evil.test/">click me</a>'),
    ("Less than", "1 < 2"),
    ("Ampersand", "fish & chips"),
    ("Quotes", "\"double\" and 'single'"),
    ("Unclosed tag", "<i>never closed"),
    ("Line break tag", "one<br>two"),
    ("Everything", '1 < 2 & <b>bold</b> <a href="https://evil.test/">x</a>'),
    ("<b>Title</b> & <i>Co</i> &amp;", "The title is plain text as well."),
    ("Plain", "Nothing special here."),
]


class NotificationMarkup(E2ETestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.markup_text = MarkupText(cls.env.workdir)
        cls.buses = 0

    def setUp(self):
        if self.env.notifications.proc is None:
            self.skipTest("no dunst on this machine")
        if not self.markup_text.available:
            self.skipTest("no C compiler or Pango development files to read what dunst shows")

    def own_daemon(self, markup):
        type(self).buses += 1
        own = OwnNotifications(os.path.join(self.env.workdir, "markup-%d" % self.buses),
                               self.env.base_env(), DUNSTRC % markup)
        self.addCleanup(own.stop)
        self.assertEqual("body-markup" in own.daemon.capabilities(), markup != "no",
                         "dunst announces body markup exactly when it lays it out")
        return own

    def post_and_read(self, own, tag, title, body):
        """Posts one notification from the page and returns (summary, body) as dunst shows them."""
        daemon = own.daemon
        before = len(daemon.history())
        payload = json.dumps({"title": title, "body": body})
        out = self.server.run(tag, "return typeof window.webkit.messageHandlers.notify.postMessage(%s);" % payload)
        self.assertEqual(out.get("value"), "undefined", out)
        self.server.wait_for(lambda s: len(daemon.history()) > before, timeout=20,
                             what="dunst to show %r" % title)
        history = daemon.history(fields=("summary", "body", "message"))
        self.assertEqual(len(history), before + 1, "one post, one notification")
        return self.shown(history[0]["message"])  # newest first

    def shown(self, message):
        """(summary, body) as they show on screen, from the markup dunst lays out."""
        try:
            text = self.markup_text(message)
        except ValueError as e:
            self.fail("dunst cannot lay out what it got, and shows a stripped text: %s" % e)
        summary, _, body = text.partition("\n")
        return summary, body

    @staticmethod
    def program_calls(own):
        """The program's calls to the daemon, in order: those of the connection that notified."""
        calls = own.calls()
        program = {sender for sender, member in calls if member == "Notify"}
        return [member for sender, member in calls if sender in program]

    def check_cases(self, markup, tag):
        own = self.own_daemon(markup)
        mark = self.server.mark()
        with self.launch(url=HOSTED + "/?tag=" + tag,
                         extra_env={"DBUS_SESSION_BUS_ADDRESS": own.bus.address}):
            self.server.wait_report(since=mark, tag=tag, event="load")
            for title, body in CASES:
                with self.subTest(markup=markup, title=title, body=body):
                    self.assertEqual(self.post_and_read(own, tag, title, body), (title, body))
        # The daemon was asked once, before the first notification.
        self.assertEqual(self.program_calls(own), ["GetCapabilities"] + ["Notify"] * len(CASES))

    def test_daemon_that_lays_out_markup(self):
        self.check_cases("full", "full")

    def test_daemon_that_shows_plain_text(self):
        self.check_cases("no", "plain")

    def test_replaced_daemon_is_asked_again(self):
        """The daemon is replaced while the program runs, with one of the other setting: the
        program must not keep the first one's answer."""
        title, body = "Replaced", '<b>bold</b> & <a href="https://evil.test/">x</a>'
        own = self.own_daemon("full")
        mark = self.server.mark()
        with self.launch(url=HOSTED + "/?tag=r", extra_env={"DBUS_SESSION_BUS_ADDRESS": own.bus.address}):
            self.server.wait_report(since=mark, tag="r", event="load")
            for step, markup in enumerate(("full", "no", "full")):
                with self.subTest(step=step, markup=markup):
                    if step:
                        own.replace(DUNSTRC % markup)
                        self.assertEqual("body-markup" in own.daemon.capabilities(), markup != "no")
                    self.assertEqual(self.post_and_read(own, "r", title, body), (title, body))
            self.assertStaysAlive("r")
        # Asked again once after each change of daemon, not once per notification.
        self.assertEqual(self.program_calls(own), ["GetCapabilities", "Notify"] * 3)

    def test_notifications_posted_before_the_answer_wait_for_it(self):
        """Several notifications posted at once, before the daemon has answered: each is shown
        once, in order, and none of them unescaped."""
        own = self.own_daemon("full")
        mark = self.server.mark()
        with self.launch(url=HOSTED + "/?tag=b", extra_env={"DBUS_SESSION_BUS_ADDRESS": own.bus.address}):
            self.server.wait_report(since=mark, tag="b", event="load")
            posts = [{"title": "Burst %d" % i, "body": body} for i, (_, body) in enumerate(CASES)]
            out = self.server.run("b", "for (const p of %s) window.webkit.messageHandlers.notify.postMessage(p);"
                                       " return true;" % json.dumps(posts))
            self.assertEqual(out.get("value"), True, out)
            self.server.wait_for(lambda s: len(own.daemon.history()) >= len(posts), timeout=20,
                                 what="dunst to show all %d notifications" % len(posts))
            history = own.daemon.history(fields=("message",))
        self.assertEqual([self.shown(n["message"]) for n in reversed(history)],
                         [(p["title"], p["body"]) for p in posts])
        self.assertEqual(self.program_calls(own), ["GetCapabilities"] + ["Notify"] * len(posts))


if __name__ == "__main__":
    main()
