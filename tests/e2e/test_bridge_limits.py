#!/usr/bin/env python3
"""Every call over the command bridge settles, also at the host's limits: calls over 16 MiB,
arguments nested deeper than 128 levels and text with lone UTF-16 surrogates, through
core.invoke, the program's notify message handler and new Notification(...). Each case is
checked by what the page got, by what the notification daemon (dunst) recorded, and by the
bridge's table of pending calls being empty afterwards."""

import re
import sys

sys.dont_write_bytecode = True
from harness.testcase import E2ETestCase, main  # noqa: E402

HOSTED = "https://admin.kalmora.de"
LIMIT = 16 * 1024 * 1024
REPLACEMENT = "\ufffd"
TOO_LARGE = r"arguments of %s cannot be sent: the call is \d+ bytes, over the limit of 16 MiB \(16777216 bytes\)"
DEEP_REFUSED = ("invalid args for command `%s`: nested deeper than 128 levels; this command takes its "
                "arguments whole, so the deeper part cannot be left out")

# Page helpers put before each piece of page script.
PRELUDE = r"""
  const LIMIT = %d;
  const internals = window.__HOST_INTERNALS__;
  function nest(levels) { let v = 1; for (let i = 0; i < levels; i++) v = [v]; return v; }
  function cyclic() { const o = {title: 't', body: 'b'}; o.self = o; return o; }
  function errorText(e) { return (e && e.message !== undefined) ? String(e.message) : String(e); }
  // Waits until `done()` holds, for a bounded number of turns; returns whether it did.
  async function until(done) {
    for (let i = 0; i < 1200 && !done(); i++) await new Promise(r => setTimeout(r, 25));
    return done();
  }
""" % LIMIT

# Calls through core.invoke: (what, command, argument expression, expected answer,
# expected notification (summary, body) or None). An expected answer is ("ok", value),
# ("error", exact text) or ("error~", regular expression).
INVOKE_CASES = [
    ("deep member the command ignores", "notify_desktop",
     "{title: 'deep extra', body: 'b', extra: nest(200)}", ("ok", None), ("deep extra", "b")),
    ("far deeper member the command ignores", "notify_desktop",
     "{title: 'deeper extra', body: 'b', extra: nest(5000)}", ("ok", None), ("deeper extra", "b")),
    ("lone surrogates in title and body", "notify_desktop",
     r"{title: 'a\ud800b', body: '\udfff'}", ("ok", None), ("a" + REPLACEMENT + "b", REPLACEMENT)),
    ("reversed pair and a real pair", "notify_desktop",
     r"{title: '\ude00\ud83d', body: '\ud83d\ude00'}", ("ok", None), (REPLACEMENT * 2, "\U0001F600")),
    ("deep member the command reads", "notify_desktop",
     "{title: nest(200), body: 'b'}",
     ("error", "invalid args `title` for command `notify_desktop`: invalid type: sequence, expected a string"), None),
    ("deep arguments of a command that takes them whole", "event.emit",
     "{event: 'limits', payload: {inner: nest(200)}}", ("error", DEEP_REFUSED % "event.emit"), None),
    ("deep option of notification.notify", "notification.notify",
     "{options: {title: 'option deep', body: 'ob', data: nest(300)}}", ("ok", None), ("option deep", "ob")),
    ("just under the size limit", "notify_desktop",
     "{title: 'under limit', body: 'b', pad: 'a'.repeat(LIMIT - 200)}", ("ok", None), ("under limit", "b")),
    # .length * 3 is over the limit for these; counted in UTF-8 they fit.
    ("two-byte text under the limit", "notify_desktop",
     "{title: 'two-byte', body: 'b', pad: '\\u00e4'.repeat(8000000)}", ("ok", None), ("two-byte", "b")),
    ("surrogate pairs under the limit", "notify_desktop",
     "{title: 'pairs', body: 'b', pad: '\\ud83d\\ude00'.repeat(4000000)}", ("ok", None), ("pairs", "b")),
    ("three-byte text over the limit", "notify_desktop",
     "{title: 'three-byte', body: 'b', pad: '\\u20ac'.repeat(5600000)}", ("error~", TOO_LARGE % "notify_desktop"),
     None),
    ("title over the size limit", "notify_desktop",
     "{title: 'x'.repeat(LIMIT), body: ''}", ("error~", TOO_LARGE % "notify_desktop"), None),
    ("bytes over the size limit", "image.new",
     "new Uint8Array(LIMIT / 4 * 3 + 3)", ("error~", TOO_LARGE % "image.new"), None),
    ("deeper than the page can write", "notify_desktop",
     "{title: 't', body: 'b', extra: nest(1000000)}",
     ("error~", r"arguments of notify_desktop cannot be sent: .+"), None),
    ("a cycle", "notify_desktop", "cyclic()", ("error~", r"arguments of notify_desktop cannot be sent: .+"), None),
]

INVOKE = PRELUDE + r"""
  let answer;
  try {
    answer = {ok: true, value: await window.__HOST__.core.invoke(%s, %s)};
  } catch (e) {
    answer = {ok: false, error: errorText(e)};
  }
  answer.pending = internals.pendingCalls();
  return answer;
"""

# Posts through the program's message handler and new Notification(...), which do not hand
# the page a promise: (what, statement, expected notification or None, expected text of the
# unhandled rejection as a regular expression, or None).
FIRE_AND_FORGET_CASES = [
    ("handler: deep member", "window.webkit.messageHandlers.notify.postMessage("
     "{title: 'shim deep', body: 'b', extra: nest(200)})", ("shim deep", "b"), None),
    ("handler: lone surrogates", r"window.webkit.messageHandlers.notify.postMessage("
     r"{title: 'shim \ud800', body: 'x\udc00y'})", ("shim " + REPLACEMENT, "x" + REPLACEMENT + "y"), None),
    ("handler: title over the size limit", "window.webkit.messageHandlers.notify.postMessage("
     "{title: 's'.repeat(LIMIT), body: 'b'})", None, TOO_LARGE % "notify_desktop"),
    ("Notification: deep option", "new Notification('note deep', {body: 'nb', data: nest(200)})",
     ("note deep", "nb"), None),
    ("Notification: lone surrogates", r"new Notification('note \udbff', {body: '\udc00'})",
     ("note " + REPLACEMENT, REPLACEMENT), None),
    ("Notification: body over the size limit", "new Notification('note big', {body: 'n'.repeat(LIMIT)})",
     None, TOO_LARGE % "notification.notify"),
]

FIRE = PRELUDE + r"""
  if (!window.__rejections) {
    window.__rejections = [];
    window.addEventListener('unhandledrejection', function (e) { window.__rejections.push(errorText(e.reason)); });
  }
  const before = window.__rejections.length;
  %s;
  const expectRejection = %s;
  const drained = await until(() => internals.pendingCalls() === 0 &&
                                    (!expectRejection || window.__rejections.length > before));
  return {drained: drained, pending: internals.pendingCalls(), rejections: window.__rejections.slice(before)};
"""


class BridgeLimits(E2ETestCase):
    def setUp(self):
        if not self.env.notifications.proc:
            self.skipTest("no dunst on this machine")

    def open(self, tag):
        mark = self.server.mark()
        app = self.launch(url=HOSTED + "/?tag=" + tag)
        app.__enter__()
        self.addCleanup(app.__exit__, None, None, None)
        self.server.wait_report(since=mark, tag=tag, event="load")

    def run_page(self, tag, code):
        out = self.server.run(tag, code, timeout=120)
        self.assertNotIn("error", out, "page script failed")
        return out["value"]

    def check_notification(self, before, expected, what):
        """Waits for the one notification `expected` (summary, body) after `before` were shown;
        with None, checks later (see finish) that none came."""
        if expected is None:
            return
        self.server.wait_for(lambda s: len(self.env.notifications.history()) > before, timeout=30,
                             what="the notification of " + what)
        history = self.env.notifications.history()
        self.assertEqual(len(history), before + 1, "one call, one notification")
        self.assertEqual((history[0]["summary"], history[0]["body"]), expected)  # newest first
        self.assertEqual(history[0]["appname"], "Kalmora Admin")

    def finish(self, tag, start, expected_count):
        """A last plain notification: every earlier call had its turn on the bus before it, so
        the daemon must by then hold exactly the expected ones."""
        before = len(self.env.notifications.history())
        got = self.run_page(tag, INVOKE % ("'notify_desktop'", "{title: 'last', body: 'end'}"))
        self.assertEqual(got, {"ok": True, "value": None, "pending": 0})
        self.check_notification(before, ("last", "end"), "the last call")
        self.assertEqual(len(self.env.notifications.history()) - start, expected_count + 1)

    def test_core_invoke_settles_every_call(self):
        self.open("inv")
        start = len(self.env.notifications.history())
        expected_count = 0
        for what, command, args, (kind, expected), notification in INVOKE_CASES:
            with self.subTest(what):
                before = len(self.env.notifications.history())
                got = self.run_page("inv", INVOKE % (repr(command), args))
                self.assertEqual(got.pop("pending"), 0, "no call left in the pending table")
                if kind == "ok":
                    self.assertEqual(got, {"ok": True, "value": expected})
                elif kind == "error":
                    self.assertEqual(got, {"ok": False, "error": expected})
                else:
                    self.assertFalse(got["ok"], got)
                    self.assertRegex(got["error"], "^" + expected + "$")
                self.check_notification(before, notification, what)
                expected_count += notification is not None
        self.finish("inv", start, expected_count)

    def test_message_handler_and_notification_constructor_settle(self):
        self.open("fire")
        start = len(self.env.notifications.history())
        expected_count = 0
        for what, statement, notification, rejection in FIRE_AND_FORGET_CASES:
            with self.subTest(what):
                before = len(self.env.notifications.history())
                got = self.run_page("fire", FIRE % (statement, "true" if rejection else "false"))
                self.assertTrue(got["drained"], got)
                self.assertEqual(got["pending"], 0)
                if rejection is None:
                    self.assertEqual(got["rejections"], [])
                else:
                    self.assertEqual(len(got["rejections"]), 1, got)
                    self.assertRegex(got["rejections"][0], "^" + rejection + "$")
                self.check_notification(before, notification, what)
                expected_count += notification is not None
        self.finish("fire", start, expected_count)

    def test_calls_the_host_cannot_decode_or_no_transport_takes(self):
        self.open("raw")
        start = len(self.env.notifications.history())
        # Call texts that page script puts on the bridge's event itself: the host reads the id
        # from the start of the text and answers it.
        raw = self.run_page("raw", PRELUDE + r"""
          const answers = {};
          window.addEventListener('__host:answer', function (e) {
            const a = JSON.parse(e.detail);
            answers[a.id] = a;
          });
          const texts = {
            770: '{"id":770,"cmd":"notify_desktop","args":{"title":"cut off',
            771: '{"id":771,"cmd":"notify_desktop","args":{"title":"' + 'r'.repeat(LIMIT) + '","body":""}}',
            772: '{"id":772,"cmd":"notify_desktop","args":{"title":"lone \\ud800","body":"raw"}}',
            773: '{"id":773,"cmd":"notify_desktop","args":' + '['.repeat(300) + ']'.repeat(300) + '}',
          };
          const taken = {};
          for (const id of Object.keys(texts)) {
            const event = new CustomEvent('__host:call', {detail: texts[id], cancelable: true});
            window.dispatchEvent(event);
            taken[id] = event.defaultPrevented;
          }
          await until(() => Object.keys(answers).length === 4);
          return {taken: taken, answers: answers};
        """)
        self.assertEqual(raw["taken"], {"770": True, "771": True, "772": True, "773": True})
        self.assertEqual(raw["answers"], {
            "770": {"id": 770, "ok": False, "error": "invalid call: message is not valid JSON"},
            "771": {"id": 771, "ok": False,
                    "error": "invalid call: call too large: %d bytes, over the limit of 16 MiB (16777216 bytes)"
                             % (LIMIT + 63)},
            "772": {"id": 772, "ok": True, "value": None},
            "773": {"id": 773, "ok": False, "error": "invalid args `title` for command `notify_desktop`: "
                                                     "command notify_desktop missing required key title"},
        })
        self.check_notification(start, ("lone " + REPLACEMENT, "raw"), "the raw call")

        # A page listener that swallows the bridge's events before the transport sees them:
        # the call is rejected at once and nothing reaches the host.
        swallowed = self.run_page("raw", PRELUDE + r"""
          const swallow = function (e) { e.stopImmediatePropagation(); };
          window.addEventListener('__host:call', swallow, true);
          let answer;
          try {
            answer = {ok: true, value: await window.__HOST__.core.invoke('notify_desktop', {title: 'swallowed', body: ''})};
          } catch (e) {
            answer = {ok: false, error: errorText(e)};
          }
          window.removeEventListener('__host:call', swallow, true);
          answer.pending = internals.pendingCalls();
          return answer;
        """)
        self.assertEqual(swallowed, {"ok": False, "pending": 0,
                                     "error": "command notify_desktop cannot be sent: no host transport took the call"})
        self.finish("raw", start, 1)
        self.assertNotIn("swallowed", [n["summary"] for n in self.env.notifications.history()])


if __name__ == "__main__":
    main()
