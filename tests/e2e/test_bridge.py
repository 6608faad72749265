#!/usr/bin/env python3
"""The command bridge from real pages: notify_desktop answers, admission by origin, and
that a cross-origin child frame reaches nothing."""

import sys

sys.dont_write_bytecode = True
from harness.testcase import E2ETestCase, main  # noqa: E402

HOSTED = "https://admin.kalmora.de"

# Calls of notify_desktop through the host page API from the hosted origin:
# (what, argument expression, expected value or None, expected error or None).
NOTIFY_CALLS = [
    ("title and body", "{title: 'T', body: 'B'}", None, None),
    ("both empty", "{title: '', body: ''}", None, None),
    ("extra members", "{title: 'T', body: 'B', icon: 'x'}", None, None),
    ("body missing", "{title: 'T'}", None,
     "invalid args `body` for command `notify_desktop`: command notify_desktop missing required key body"),
    ("number title, body missing", "{title: 42}", None,
     "invalid args `title` for command `notify_desktop`: invalid type: integer `42`, expected a string"),
    ("array arguments", "['T', 'B']", None,
     "invalid args `title` for command `notify_desktop`: command notify_desktop missing required key title"),
    ("string arguments", "'T'", None,
     "invalid args `title` for command `notify_desktop`: command notify_desktop missing required key title"),
    ("bytes payload", "new Uint8Array([1, 2, 3])", None,
     "invalid args `title` for command `notify_desktop`: command notify_desktop expected a value for key "
     "title but the IPC call used a bytes payload"),
]

INVOKE = """
  try {
    return {ok: true, value: await window.__HOST__.core.invoke(%s, %s)};
  } catch (e) {
    return {ok: false, error: (e && e.message !== undefined) ? String(e.message) : String(e)};
  }
"""


def invoke(server, tag, command, args):
    out = server.run(tag, INVOKE % (command, args))
    if "error" in out:
        raise AssertionError("page script failed: " + out["error"])
    return out["value"]


class Bridge(E2ETestCase):
    def open(self, url, tag):
        mark = self.server.mark()
        app = self.launch(url=url)
        ctx = app.__enter__()
        self.addCleanup(app.__exit__, None, None, None)
        self.server.wait_report(since=mark, tag=tag, event="load")
        return ctx

    def test_notify_desktop_from_the_hosted_origin(self):
        self.open(HOSTED + "/?tag=n", "n")
        for what, args, value, error in NOTIFY_CALLS:
            with self.subTest(what):
                got = invoke(self.server, "n", "'notify_desktop'", args)
                if error is None:
                    self.assertEqual(got, {"ok": True, "value": value})
                else:
                    self.assertEqual(got, {"ok": False, "error": error})

    def test_admission_by_origin(self):
        # The hosted origin at any path, query or fragment is admitted. From a remote page an
        # own command that does not exist is refused by the policy; facility calls are routed.
        self.open(HOSTED + "/deep/path/?tag=a&x=1#frag", "a")
        hosted = [
            ("'notify_desktop'", {"ok": True, "value": None}),
            ("'NOTIFY_DESKTOP'", {"ok": False, "error": "Command NOTIFY_DESKTOP not allowed by ACL"}),
            ("' notify_desktop '", {"ok": False, "error": "Command  notify_desktop  not allowed by ACL"}),
            ("'window.set_title'", {"ok": False, "error": "Command window.set_title not allowed by ACL"}),
            ("'tray.new'", {"ok": False, "error": "plugin tray not found"}),
            ("'notification.cancel'", {"ok": False, "error": "Command cancel not found"}),
            ("'notification.request_permission'", {"ok": True, "value": "granted"}),
            ("'notification.is_permission_granted'", {"ok": True, "value": True}),
        ]
        for command, expected in hosted:
            with self.subTest(command=command):
                self.assertEqual(invoke(self.server, "a", command, "{title: 'T', body: 'B'}"), expected)

    def test_calls_made_together_each_get_their_own_answer(self):
        # Calls issued in one turn of page script travel together; each must settle with the
        # answer to its own call, in any mix of answers, with a long call among short ones, in
        # the order they were made, and with the transport's batch event swallowed by the page.
        self.open(HOSTED + "/?tag=many", "many")
        got = self.server.run("many", r"""
          const invoke = window.__HOST__.core.invoke;
          const kinds = [
            ['notification.is_permission_granted', {}],
            ['notification.request_permission', {}],
            ['window.set_title', {title: 'x'}],
            ['tray.new', {}],
            ['notify_desktop', {title: 42}],
          ];
          function settle(p) { return p.then(v => ({ok: true, value: v}), e => ({ok: false, error: String(e)})); }
          const calls = [];
          for (let i = 0; i < 300; i++) calls.push(settle(invoke(kinds[i % kinds.length][0], kinds[i % kinds.length][1])));
          // Over the size of one batch: goes in an event of its own, between the others.
          calls.push(settle(invoke('notify_desktop', {title: 'L'.repeat(3 * 1024 * 1024)})));
          calls.push(settle(invoke('notification.is_permission_granted', {})));
          const together = await Promise.all(calls);

          // The host carries the calls out in the order they were made: a long run of calls, and
          // one more made while that run is still going out.
          const seen = [];
          await window.__HOST__.event.listen('order', e => seen.push(e.payload));
          const emits = [];
          for (let i = 0; i < 700; i++) emits.push(settle(window.__HOST__.event.emit('order', i)));
          await null;
          emits.push(settle(window.__HOST__.event.emit('order', 700)));
          const emitted = await Promise.all(emits);
          for (let i = 0; i < 200 && seen.length < 701; i++) await new Promise(r => setTimeout(r, 25));

          const swallow = function (e) { e.stopImmediatePropagation(); };
          window.addEventListener('__host:calls', swallow, true);
          const swallowed = await Promise.all([settle(invoke('notification.is_permission_granted', {})),
                                               settle(invoke('tray.new', {}))]);
          window.removeEventListener('__host:calls', swallow, true);
          return {together: together, swallowed: swallowed, seen: seen,
                  emitted: emitted.filter(a => !a.ok),
                  pending: window.__HOST_INTERNALS__.pendingCalls()};
        """, timeout=60)
        self.assertNotIn("error", got)
        value = got["value"]
        answers = [
            {"ok": True, "value": True},
            {"ok": True, "value": "granted"},
            {"ok": False, "error": "Command window.set_title not allowed by ACL"},
            {"ok": False, "error": "plugin tray not found"},
            {"ok": False, "error": "invalid args `title` for command `notify_desktop`: invalid type: integer `42`, "
                                   "expected a string"},
        ]
        expected = [answers[i % len(answers)] for i in range(300)]
        expected.append({"ok": False, "error": "invalid args `body` for command `notify_desktop`: "
                                               "command notify_desktop missing required key body"})
        expected.append({"ok": True, "value": True})
        self.assertEqual(value["together"], expected)
        refused = "command %s cannot be sent: no host transport took the call"
        self.assertEqual(value["swallowed"], [{"ok": False, "error": refused % "notification.is_permission_granted"},
                                              {"ok": False, "error": refused % "tray.new"}])
        self.assertEqual(value["emitted"], [])
        self.assertEqual(value["seen"], list(range(701)))
        self.assertEqual(value["pending"], 0)

    def test_other_origins_are_refused(self):
        for url, tag in [("http://admin.kalmora.de/?tag=r1", "r1"),
                         ("https://admin.kalmora.de:8443/?tag=r2", "r2"),
                         ("https://sub.admin.kalmora.de/?tag=r3", "r3"),
                         ("https://foreign.test/?tag=r4", "r4")]:
            with self.subTest(url=url):
                mark = self.server.mark()
                with self.launch(url=url):
                    self.server.wait_report(since=mark, tag=tag, event="load")
                    self.assertEqual(invoke(self.server, tag, "'notify_desktop'", "{title: 'T', body: 'B'}"),
                                     {"ok": False, "error": "Command notify_desktop not allowed by ACL"})

    def test_cross_origin_child_frame_reaches_nothing(self):
        self.open(HOSTED + "/?tag=top", "top")
        # A child frame of another origin: no bridge of its own, and its forged calls on its
        # own window or its parent settle nothing and show nothing.
        got = self.server.run("top", """
          const frame = document.createElement('iframe');
          frame.src = 'https://foreign.test/?tag=child';
          document.body.appendChild(frame);
          await new Promise(r => frame.onload = r);
          return 'loaded';
        """)
        self.assertEqual(got.get("value"), "loaded")
        self.server.wait_report(tag="child", event="load")
        child = self.server.run("child", """
          const seen = {host: typeof window.__HOST__, internals: typeof window.__HOST_INTERNALS__,
                        webkit: typeof window.webkit};
          const call = JSON.stringify({id: 1, cmd: 'notify_desktop', args: {title: 'forged', body: 'x'}});
          let answered = false;
          window.addEventListener('__host:answer', () => { answered = true; });
          window.dispatchEvent(new CustomEvent('__host:call', {detail: call}));
          try { parent.dispatchEvent(new CustomEvent('__host:call', {detail: call})); seen.parent = 'sent'; }
          catch (e) { seen.parent = 'blocked'; }
          parent.postMessage(call, '*');
          await new Promise(r => setTimeout(r, 1500));
          seen.answered = answered;
          return seen;
        """)
        self.assertEqual(child.get("value"), {"host": "undefined", "internals": "undefined",
                                              "webkit": "undefined", "parent": "blocked",
                                              "answered": False})
        if self.env.notifications.proc:
            self.assertNotIn("forged", [n["summary"] for n in self.env.notifications.history()])


if __name__ == "__main__":
    main()
