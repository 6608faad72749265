#!/usr/bin/env python3
"""Desktop notifications from the page's notify message handler, as the notification daemon
(dunst) recorded them."""

import sys

sys.dont_write_bytecode = True
from harness.testcase import E2ETestCase, main  # noqa: E402

HOSTED = "https://admin.kalmora.de"

# (payload expression, expected summary, expected body)
SHIM_CASES = [
    ("", "Kalmora", ""),
    ("null", "Kalmora", ""),
    ("{title: 'Nur Titel'}", "Nur Titel", ""),
    ("{body: 'Nur Text'}", "Kalmora", "Nur Text"),
    ("{title: 0, body: false}", "Kalmora", ""),
    ("{title: 42, body: true}", "42", "true"),
    ("{title: {}, body: [1, 2]}", "[object Object]", "1,2"),
    ("'plain text'", "Kalmora", ""),
]


class Notifications(E2ETestCase):
    def setUp(self):
        if not self.env.notifications.proc:
            self.skipTest("no dunst on this machine")

    def post_and_collect(self, tag, payloads):
        """Posts each payload in turn and returns the notification each one produced.

        One at a time, with the shown ones closed in between: the daemon stacks identical
        notifications that are on screen together into one entry."""
        shown = []
        for payload in payloads:
            before = len(self.env.notifications.history())
            out = self.server.run(tag, "return typeof window.webkit.messageHandlers.notify.postMessage(%s);" % payload)
            self.assertEqual(out.get("value"), "undefined", out)
            self.server.wait_for(lambda s: len(self.env.notifications.history()) > before, timeout=20,
                                 what="a notification for %r" % payload)
            history = self.env.notifications.history()
            self.assertEqual(len(history), before + 1, "one post, one notification")
            shown.append(history[0])  # dunst lists its history newest first
        return shown

    def test_shim_payloads(self):
        mark = self.server.mark()
        with self.launch(url=HOSTED + "/?tag=s"):
            self.server.wait_report(since=mark, tag="s", event="load")
            shown = self.post_and_collect("s", [p or "" for p, _, _ in SHIM_CASES])
            self.assertEqual(len(shown), len(SHIM_CASES))
            for (payload, summary, body), got in zip(SHIM_CASES, shown):
                with self.subTest(payload=payload):
                    self.assertEqual((got["summary"], got["body"]), (summary, body))
                    self.assertEqual(got["appname"], "Kalmora Admin")

    def test_same_message_twice_gives_two(self):
        mark = self.server.mark()
        with self.launch(url=HOSTED + "/?tag=t"):
            self.server.wait_report(since=mark, tag="t", event="load")
            shown = self.post_and_collect("t", ["{title: 'Zweimal', body: 'gleich'}"] * 2)
            self.assertEqual([(n["summary"], n["body"]) for n in shown], [("Zweimal", "gleich")] * 2)

    def test_handlers_added_by_the_page_stay_beside_notify(self):
        mark = self.server.mark()
        with self.launch(url=HOSTED + "/?tag=h"):
            self.server.wait_report(since=mark, tag="h", event="load")
            out = self.server.run("h", """
              const handlers = window.webkit.messageHandlers;
              const notify = handlers.notify;
              handlers.other = {postMessage: function () { return 'mine'; }};
              return {other: handlers.other.postMessage(1), same: handlers.notify === notify,
                      keys: Object.keys(notify)};
            """)
            self.assertEqual(out.get("value"), {"other": "mine", "same": True, "keys": ["postMessage"]})


if __name__ == "__main__":
    main()
