#!/usr/bin/env python3
"""The app, event and opener facilities as pages of the main window reach them through the
host page API: their answers and error texts from the hosted origin, and the refusal of every
one of their commands from pages of other origins.
"""

import json
import sys

sys.dont_write_bytecode = True
from harness.testcase import E2ETestCase, main  # noqa: E402

HOSTED = "https://admin.kalmora.de"

# Runs one call and returns {"ok": value} or {"err": rejection text}.
CALL = """
const settle = p => p.then(v => ({ok: v === undefined ? null : v}),
                           e => ({err: (e && e.message !== undefined) ? String(e.message) : String(e)}));
"""


class Facilities(E2ETestCase):
    def start(self, url, tag):
        mark = self.server.mark()
        ctx = self.launch(url=url)
        app = ctx.__enter__()
        self.addCleanup(ctx.__exit__, None, None, None)
        self.server.wait_report(since=mark, event="load", tag=tag)
        return app

    def run_js(self, tag, code):
        out = self.server.run(tag, CALL + code)
        self.assertNotIn("error", out, out)
        return out.get("value")

    def test_app_answers(self):
        tag = "app"
        self.start("%s/start?tag=%s" % (HOSTED, tag), tag)
        got = self.run_js(tag, """
            const app = window.__HOST__.app, invoke = window.__HOST__.core.invoke;
            const out = {};
            for (const c of ['name', 'version', 'identifier', 'bundle_type', 'runtime_version',
                             'supports_multiple_windows'])
              out[c] = await settle(invoke('app.' + c, {}));
            out.viaModule = await settle(app.getName());
            out.listen = await settle(invoke('app.register_listener', {event: 'app-ready', handler: 41}));
            out.unlisten = await settle(invoke('app.remove_listener', {event: 'app-ready', handler: 41}));
            out.badName = await settle(invoke('app.register_listener', {event: 'no spaces', handler: 1}));
            out.noHandler = await settle(invoke('app.register_listener', {event: 'ok'}));
            out.withheld = await settle(invoke('app.hide', {}));
            out.unknown = await settle(invoke('app.no_such_command', {}));
            return out;
        """)
        self.assertEqual(got["name"], {"ok": "Kalmora Admin"})
        self.assertEqual(got["version"], {"ok": "1.0.0"})
        self.assertEqual(got["identifier"], {"ok": "de.vantor.kalmora.admin"})
        self.assertEqual(got["bundle_type"], {"ok": "deb"})
        self.assertRegex(got["runtime_version"].get("ok", ""), r"^2\.\d+\.\d+$")
        self.assertEqual(got["supports_multiple_windows"], {"ok": True})
        self.assertEqual(got["viaModule"], {"ok": "Kalmora Admin"})
        self.assertEqual(got["listen"], {"ok": None})
        self.assertEqual(got["unlisten"], {"ok": None})
        self.assertEqual(got["badName"], {"err": "invalid args `event` for command `register_listener`: event name "
                                                 "\"no spaces\" may only contain letters, digits, '-', '/', ':' and '_'"})
        self.assertEqual(got["noHandler"], {"err": "invalid args `handler` for command `register_listener`: "
                                                   "command register_listener missing required key handler"})
        self.assertEqual(got["withheld"], {"err": "Command app.hide not allowed by ACL"})
        self.assertEqual(got["unknown"], {"err": "Command app.no_such_command not allowed by ACL"})

    def test_events_reach_listeners_until_removed(self):
        tag = "events"
        self.start("%s/start?tag=%s" % (HOSTED, tag), tag)
        got = self.run_js(tag, """
            const ev = window.__HOST__.event;
            const seen = [];
            const until = (pred) => new Promise((resolve, reject) => {
              const t0 = Date.now();
              (function check() {
                if (pred()) return resolve();
                if (Date.now() - t0 > 10000) return reject(new Error('no event; seen ' + JSON.stringify(seen)));
                setTimeout(check, 20);
              })();
            });
            const stopPing = await ev.listen('ping', e => seen.push(['ping', e]));
            await ev.listen('mark', e => seen.push(['mark', e.payload]));
            const sync = async (n) => { await ev.emit('mark', n); await until(() => seen.some(s => s[0] === 'mark' && s[1] === n)); };
            await ev.emit('ping', {n: 1});
            await ev.emitTo('main', 'ping', {n: 2});
            await ev.emitTo('elsewhere', 'ping', {n: 3});
            await sync(1);
            await stopPing();
            await ev.emit('ping', {n: 4});
            await sync(2);
            const errors = {
              empty: await settle(ev.emit('', null)),
              bad: await settle(ev.emit('a.b', null)),
              noTarget: await settle(window.__HOST__.core.invoke('event.emit_to', {event: 'x'})),
              badId: await settle(window.__HOST__.core.invoke('event.unlisten', {event: 'x', eventId: 'one'})),
              badTarget: await settle(window.__HOST__.core.invoke('event.listen', {event: 'x', target: 5, handler: 1})),
            };
            return {seen, errors};
        """)
        pings = [s[1] for s in got["seen"] if s[0] == "ping"]
        self.assertEqual([p["payload"] for p in pings], [{"n": 1}, {"n": 2}])
        self.assertTrue(all(p["event"] == "ping" and isinstance(p["id"], int) for p in pings), pings)
        errors = got["errors"]
        self.assertEqual(errors["empty"], {"err": "invalid args `event` for command `emit`: event name must not be empty"})
        self.assertIn("may only contain letters", errors["bad"]["err"])
        self.assertEqual(errors["noTarget"], {"err": "invalid args `target` for command `emit_to`: "
                                                     "command emit_to missing required key target"})
        self.assertEqual(errors["badId"], {"err": "invalid args `eventId` for command `unlisten`: invalid type: "
                                                  "string, expected a non-negative integer"})
        self.assertEqual(errors["badTarget"], {"err": "invalid args `target` for command `listen`: invalid type: "
                                                      "integer `5`, expected a string or null"})

    def test_listeners_belong_to_their_document(self):
        # The first page listens for "old" and goes away. The next page registers its first
        # callback, which gets the same page-side number as the old page's; if the old
        # listener were still there, emitting "old" would call the new page's handler.
        tag = "doc1"
        self.start("%s/start?tag=%s" % (HOSTED, tag), tag)
        self.run_js(tag, "await window.__HOST__.event.listen('old', () => {}); return true;")
        mark = self.server.mark()
        self.server.command(tag, "go", url="%s/second?tag=doc2" % HOSTED)
        self.server.wait_report(since=mark, event="load", tag="doc2")
        got = self.run_js("doc2", """
            const ev = window.__HOST__.event;
            const seen = [];
            await ev.listen('sentinel', e => seen.push(e.event));
            await ev.emit('old', null);
            await ev.emit('sentinel', null);
            const t0 = Date.now();
            while (!seen.includes('sentinel') && Date.now() - t0 < 10000) await new Promise(r => setTimeout(r, 20));
            return seen;
        """)
        self.assertEqual(got, ["sentinel"])

    def test_opener_commands(self):
        tag = "opener"
        app = self.start("%s/start?tag=%s" % (HOSTED, tag), tag)
        got = self.run_js(tag, """
            const invoke = window.__HOST__.core.invoke;
            return {
              file: await settle(invoke('opener.open_url', {url: 'file:///etc/passwd'})),
              js: await settle(invoke('opener.open_url', {url: 'javascript:alert(1)'})),
              withApp: await settle(invoke('opener.open_url', {url: 'https://foreign.test/with', with: 'firefox'})),
              noUrl: await settle(invoke('opener.open_url', {})),
              openPath: await settle(invoke('opener.open_path', {path: '/etc/passwd'})),
              relative: await settle(invoke('opener.reveal_item_in_dir', {path: 'etc/passwd'})),
              emptyList: await settle(invoke('opener.reveal_item_in_dir', {paths: []})),
              noManager: await settle(invoke('opener.reveal_item_in_dir', {path: '/etc/passwd'})),
              ok: await settle(window.__HOST__.opener.openUrl('https://foreign.test/opened')),
            };
        """)
        self.assertEqual(got["file"], {"err": "Not allowed to open url file:///etc/passwd"})
        self.assertEqual(got["js"], {"err": "Not allowed to open url javascript:alert(1)"})
        self.assertEqual(got["withApp"], {"err": "Not allowed to open url https://foreign.test/with"})
        self.assertEqual(got["noUrl"], {"err": "invalid args `url` for command `open_url`: "
                                               "command open_url missing required key url"})
        self.assertEqual(got["openPath"], {"err": "Command opener.open_path not allowed by ACL"})
        self.assertEqual(got["relative"], {"err": "cannot reveal \"etc/passwd\": the path must be absolute"})
        self.assertEqual(got["emptyList"], {"err": "invalid args `paths` for command `reveal_item_in_dir`: "
                                                   "expected at least one path"})
        # The test desktop's bus has no file manager: the request fails with a clear text.
        self.assertTrue(got["noManager"].get("err", "").startswith("the file manager could not show the items: "),
                        got["noManager"])
        self.assertEqual(got["ok"], {"ok": None})
        self.assertTrue(app.user_dirs.wait_handled("https://foreign.test/opened"))
        self.assertEqual(app.user_dirs.handled(), ["https://foreign.test/opened"])

    def test_refused_from_other_origins(self):
        commands = [("app", "name", {}), ("app", "version", {}), ("app", "register_listener",
                                                                   {"event": "e", "handler": 1}),
                    ("event", "emit", {"event": "e"}), ("event", "listen", {"event": "e", "handler": 1}),
                    ("opener", "open_url", {"url": "https://foreign.test/refused"}),
                    ("opener", "reveal_item_in_dir", {"path": "/tmp"})]
        for i, base in enumerate(("https://foreign.test", "http://admin.kalmora.de",
                                  "https://admin.kalmora.de:8443", "https://sub.admin.kalmora.de")):
            with self.subTest(origin=base):
                tag = "foreign%d" % i
                app = self.start("%s/start?tag=%s" % (base, tag), tag)
                calls = ",".join("settle(window.__HOST__.core.invoke(%r, %s))" % (f + "." + c, _js(a))
                                 for f, c, a in commands)
                got = self.run_js(tag, "return await Promise.all([%s]);" % calls)
                self.assertEqual(got, [{"err": "Command %s.%s not allowed by ACL" % (f, c)} for f, c, _ in commands])
                self.assertEqual(app.user_dirs.handled(), [])


def _js(value):
    return json.dumps(value)


if __name__ == "__main__":
    main()
