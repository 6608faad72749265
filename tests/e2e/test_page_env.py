#!/usr/bin/env python3
"""What every top-level document of the main window finds: the Web Notifications
replacement, the link handler, the marker and the host page API, and that child frames find
none of them.

Links are clicked for real (xdotool, with modifier keys and buttons). A page listener on
window, added after the host's link handler, notes for each click whether the handler
prevented the default action; where the engine would otherwise navigate away, it then
prevents the default itself so that the page stays to be asked. Whether something was
handed to the system is read from the recording default handler; every sequence ends with a
positive click, so that the exact list of recorded addresses also proves what was not
handed on.

The local content (the loading page) runs no script and so cannot report what it finds.
The host adds its scripts to the web view for every top-level document whatever its origin
(there is no address filter on them), so the loading page gets the same scripts; this is
not observable from outside without a script in that page and is not tested here.
"""

import json
import sys
import time

sys.dont_write_bytecode = True
from harness.testcase import E2ETestCase, main  # noqa: E402

HOSTED = "https://admin.kalmora.de"

WATCH_CLICKS = """
window.__clicks = [];
window.__hold = %s;
if (!window.__watching) {
  window.__watching = true;
  for (const type of ['click', 'auxclick']) {
    window.addEventListener(type, function (e) {
      window.__clicks.push({type: e.type, button: e.button, prevented: e.defaultPrevented});
      if (window.__hold) e.preventDefault();
    });
  }
}
const a = document.getElementById('link');
a.setAttribute('href', %s);
if (%s) a.setAttribute('target', %s); else a.removeAttribute('target');
return true;
"""


class PageEnvironment(E2ETestCase):
    def start(self, tag):
        url = "%s/start?tag=%s" % (HOSTED, tag)
        mark = self.server.mark()
        ctx = self.launch(url=url)
        app = ctx.__enter__()
        self.addCleanup(ctx.__exit__, None, None, None)
        self.server.wait_report(since=mark, event="load", tag=tag, href=url)
        return app

    def run_js(self, tag, code):
        out = self.server.run(tag, code)
        self.assertNotIn("error", out, out)
        return out.get("value")

    def real_click(self, app, button=1, mods=()):
        x, y, _, _ = app.geometry()
        cmd = ["xdotool", "mousemove", "--sync", str(x + 400), str(y + 400)]
        for m in mods:
            cmd += ["keydown", m]
        cmd += ["click", str(button)]
        for m in reversed(mods):
            cmd += ["keyup", m]
        r = app._x(*cmd)
        self.assertEqual(r.returncode, 0, r.stderr)

    # ---- Web Notifications replacement ---------------------------------------------------
    def test_notification_replacement(self):
        tag = "notif"
        self.start(tag)
        got = self.run_js(tag, """
            const first = Notification.permission;
            let early = null;
            try { Notification.permission = 'granted'; } catch (e) { early = e.message; }
            const afterEarly = Notification.permission;
            const answer = await Notification.requestPermission();
            const granted = Notification.permission;
            let late = null;
            try { Notification.permission = 'denied'; } catch (e) { late = e.message; }
            const opts = {body: 'Env body 1'};
            const made = new Notification('Env title 1', opts);
            return {first, early, afterEarly, answer, granted, late,
                    afterLate: Notification.permission,
                    frozen: Object.isFrozen(opts), title: opts.title, body: opts.body,
                    madeKeys: Object.keys(made),
                    enumerable: Object.keys(Notification).includes('permission'),
                    native: /\\[native code\\]/.test(Function.prototype.toString.call(Notification))};
        """)
        self.assertEqual(got["first"], "denied")
        self.assertEqual(got["early"], "Readonly property")
        self.assertEqual(got["afterEarly"], "denied")
        self.assertEqual(got["answer"], "granted")
        self.assertEqual(got["granted"], "granted")
        self.assertEqual(got["late"], "Readonly property")
        self.assertEqual(got["afterLate"], "granted")
        self.assertTrue(got["frozen"])
        self.assertEqual((got["title"], got["body"]), ("Env title 1", "Env body 1"))
        self.assertEqual(got["madeKeys"], [])
        self.assertTrue(got["enumerable"])
        self.assertFalse(got["native"], "window.Notification is still the engine's own")

        def shown(_):
            items = self.env.notifications.history()
            return [n for n in items if n["summary"] == "Env title 1"] or None
        items = self.server.wait_for(shown, what="the desktop notification")
        self.assertEqual(len(items), 1, items)
        self.assertEqual(items[0]["body"], "Env body 1")

    def test_marker_and_page_api_in_the_top_document(self):
        tag = "marker"
        self.start(tag)
        got = self.run_js(tag, """
            const d = Object.getOwnPropertyDescriptor(window, '__HOST_RUNTIME__');
            return {marker: window.__HOST_RUNTIME__, writable: d.writable, configurable: d.configurable,
                    isHost: window.__HOST__.core.isHost(), invoke: typeof window.__HOST__.core.invoke,
                    modules: ['app', 'event', 'notification', 'opener'].map(m => typeof window.__HOST__[m]),
                    notify: typeof window.webkit.messageHandlers.notify.postMessage};
        """)
        self.assertEqual(got, {"marker": True, "writable": False, "configurable": False, "isHost": True,
                               "invoke": "function", "modules": ["object"] * 4, "notify": "function"})

    # ---- link handler --------------------------------------------------------------------
    def prepare_link(self, tag, href, target=None, hold=False):
        code = WATCH_CLICKS % (json.dumps(hold), json.dumps(href), json.dumps(bool(target)),
                               json.dumps(target or ""))
        self.run_js(tag, code)

    def wait_clicks(self, tag, tries=50):
        """The clicks the page noted since prepare_link, once there is at least one."""
        for _ in range(tries):
            seen = self.run_js(tag, "return window.__clicks;")
            if seen:
                return seen
            time.sleep(0.1)
        self.fail("the page saw no click")

    def test_link_table(self):
        tag = "links"
        app = self.start(tag)
        # href, target, modifiers, button, hold, handed to the system, prevented by the handler
        rows = [
            ("https://foreign.test/blank?x=1", "_blank", (), 1, False, True, True),
            ("%s/blank-own?tag=never" % HOSTED, "_blank", (), 1, False, True, True),
            ("mailto:ctrl@example.test", None, ("ctrl",), 1, True, True, True),
            ("mailto:shift@example.test", None, ("shift",), 1, True, True, True),
            ("mailto:alt@example.test", "_blank", ("alt",), 1, True, False, False),
            ("https://foreign.test/middle", "_blank", (), 2, True, False, False),
            ("ftp://foreign.test/file", "_blank", (), 1, True, False, False),
            ("data:text/plain,hello", "_blank", (), 1, True, False, False),
            ("http://[not-a-host/x", "_blank", (), 1, True, False, False),
            ("tel:+4912345", "_blank", (), 1, True, True, True),
        ]
        expected = []
        for href, target, mods, button, hold, handed, prevented in rows:
            with self.subTest(href=href, target=target, mods=mods, button=button):
                self.prepare_link(tag, href, target, hold)
                self.real_click(app, button, mods)
                seen = self.wait_clicks(tag)
                self.assertEqual(seen[-1]["button"], button - 1)
                self.assertEqual(seen[-1]["prevented"], prevented, seen)
                if handed:
                    expected.append(href)
                    self.assertTrue(app.user_dirs.wait_handled(href), app.user_dirs.handled())
                self.assertStaysAlive(tag)
        # The last row was handed on: nothing of the rows before it may have been, except
        # what is expected, in order.
        self.assertEqual(app.user_dirs.handled(), expected)
        # The window never left its page, and "_blank" to the own host made no request.
        self.assertEqual(self.server.page_requests(host="foreign.test"), [])
        self.assertFalse(any("blank-own" in r["path"] for r in self.server.page_requests()))

    def test_plain_link_follows_the_navigation_rule(self):
        tag = "plain"
        app = self.start(tag)
        target = "%s/next?tag=plain2" % HOSTED
        mark = self.server.mark()
        self.prepare_link(tag, target)
        self.real_click(app)
        self.server.wait_report(since=mark, event="load", tag="plain2", href=target)
        self.assertEqual(app.user_dirs.handled(), [])

    # ---- child frames --------------------------------------------------------------------
    def test_child_frame_has_none_of_the_scripts(self):
        tag = "parent"
        app = self.start(tag)
        got = self.run_js(tag, """
            const frame = document.createElement('iframe');
            frame.src = '/child?tag=child';
            const loaded = new Promise(r => frame.addEventListener('load', r));
            document.body.appendChild(frame);
            await loaded;
            const w = frame.contentWindow;
            const handlers = w.webkit && w.webkit.messageHandlers;
            // A Ctrl-click on a mailto link in the frame: with a link handler it would be
            // prevented and handed on; the frame's own listener notes it, then stops it.
            const a = w.document.createElement('a');
            a.href = 'mailto:child@example.test';
            w.document.body.appendChild(a);
            let prevented = null;
            w.addEventListener('click', e => { prevented = e.defaultPrevented; e.preventDefault(); });
            a.dispatchEvent(new w.MouseEvent('click', {bubbles: true, cancelable: true, ctrlKey: true, button: 0}));
            return {notify: typeof (handlers && handlers.notify),
                    native: /\\[native code\\]/.test(w.Function.prototype.toString.call(w.Notification)),
                    host: typeof w.__HOST__, marker: typeof w.__HOST_RUNTIME__,
                    internals: typeof w.__HOST_INTERNALS__, prevented};
        """)
        self.assertEqual(got, {"notify": "undefined", "native": True, "host": "undefined",
                               "marker": "undefined", "internals": "undefined", "prevented": False})
        # The same synthetic click in the top document is taken by the link handler, so the
        # check above can tell the two apart.
        got = self.run_js(tag, """
            const a = document.createElement('a');
            a.href = 'mailto:top@example.test';
            document.body.appendChild(a);
            let prevented = null;
            const note = e => { prevented = e.defaultPrevented; };
            window.addEventListener('click', note);
            a.dispatchEvent(new MouseEvent('click', {bubbles: true, cancelable: true, ctrlKey: true, button: 0}));
            window.removeEventListener('click', note);
            return prevented;
        """)
        self.assertTrue(got)
        self.assertTrue(app.user_dirs.wait_handled("mailto:top@example.test"))
        self.assertNotIn("mailto:child@example.test", app.user_dirs.handled())


if __name__ == "__main__":
    main()
