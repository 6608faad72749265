#!/usr/bin/env python3
"""Requests for a new window (window.open), observed from a page on the allowed host.

One program start, one page (admin.kalmora.de) with a child frame from another site
(other.test). Each case asks `window.open` for an address on one of four hosts: the
application's own, the payment provider's, a project host of the backend platform, and a
foreign one; once from a timer and once from a real pointer click (xdotool), in the main frame
and in the child frame. For every case:
- a click to one of the three hosts of the window opens a popup window of the program: a
  window object in the page, one request for the address at the fixture server, a new X
  window; the popup's `opener` and the opener's handle reach each other by postMessage, its
  bridge calls are refused by the access policy, and `window.close()` closes it;
- otherwise `window.open` returned null and no request for the address reached the server;
- the recording default browser got the address exactly once for a click to the foreign host,
  and never otherwise;
and in the end the program shows its one window with its start page again.

The timer cases run before any click, so that no click's user activation reaches them; the
clicks to the foreign host come last, so that a wrong hand-off of an earlier case would have
reached the recorder before the ones awaited.
"""

import json
import sys
import time

sys.dont_write_bytecode = True
from harness.testcase import E2ETestCase, main  # noqa: E402

START = "https://admin.kalmora.de/start?tag=pop"
FRAME = "https://other.test/frame?tag=popframe"
TARGETS = [  # (name, address without the case query, inside the window's hosts)
    ("own", "https://admin.kalmora.de/popup", True),
    ("payment", "https://pay.stripe.com/popup", True),
    ("backend", "https://x.supabase.co/popup", True),
    ("foreign", "https://foreign.test/popup", False),
]
# Where the buttons sit: one row per frame, one column per target, in client-area pixels.
# The child frame is placed below the main frame's row.
BUTTON = "position:fixed;top:20px;left:%dpx;width:140px;height:60px;z-index:10"
FRAME_STYLE = "position:fixed;left:0;top:200px;width:800px;height:200px;border:0;z-index:10"
FRAME_TOP = 200


def button_centre(column, frame):
    return 20 + column * 160 + 70, 20 + 30 + (FRAME_TOP if frame == "child" else 0)


def cases(trigger, frame):
    """[(case id, address)] of one trigger in one frame, in the order of TARGETS."""
    out = []
    for name, base, _ in TARGETS:
        case = "%s-%s-%s" % (name, trigger, frame)
        out.append((case, base + "?case=%s&tag=%s" % (case, case)))
    return out


TIMER_CODE = """
const cases = %s;
return await new Promise((resolve) => setTimeout(() => {
  const opened = {};
  for (const [id, url] of cases) opened[id] = window.open(url) === null ? "null" : "window";
  resolve(opened);
}, 0));
"""

# Each button opens its address from its click handler and reports what window.open returned.
BUTTONS_CODE = """
const cases = %s;
window.popups = {};
// A popup says hello through its opener; the answer goes back through window.open's handle.
window.addEventListener("message", (event) => {
  const id = String(event.data).replace(/^hello:/, "");
  if (window.popups[id]) window.popups[id].postMessage("welcome:" + id, "*");
});
cases.forEach(([id, url], column) => {
  const button = document.createElement("button");
  button.textContent = id;
  button.style.cssText = %s.replace("%%d", String(20 + column * 160));
  button.addEventListener("click", (event) => {
    event.preventDefault();
    const handle = window.open(url, "", "width=320,height=240");
    if (handle) window.popups[id] = handle;
    const opened = handle === null ? "null" : "window";
    fetch("/__report", {method: "POST", headers: {"Content-Type": "text/plain"},
                        body: JSON.stringify({tag: %s, event: "opened", id: id, opened: opened})});
  });
  document.body.appendChild(button);
});
return cases.length;
"""


class NewWindows(E2ETestCase):
    def setUp(self):
        self.mark = self.server.mark()
        ctx = self.launch(url=START)
        self.app = ctx.__enter__()
        self.addCleanup(ctx.__exit__, None, None, None)
        self.server.wait_report(since=self.mark, event="load", tag="pop", href=START)
        self.windows_before = sorted(self.app.own_windows())
        added = self.server.run("pop", """
const frame = document.createElement("iframe");
frame.src = %s;
frame.style.cssText = %s;
document.body.appendChild(frame);
return true;""" % (json.dumps(FRAME), json.dumps(FRAME_STYLE)))
        self.assertEqual(added.get("value"), True, added)
        self.server.wait_report(since=self.mark, event="load", tag="popframe", href=FRAME)

    def run_in(self, frame, code):
        result = self.server.run("pop" if frame == "main" else "popframe", code)
        self.assertNotIn("error", result, result)
        return result["value"]

    def click(self, case_id, column, frame):
        mark = self.server.mark()
        self.app.click(*button_centre(column, frame))
        tag = "pop" if frame == "main" else "popframe"
        return self.server.wait_report(since=mark, event="opened", tag=tag, id=case_id)["data"]

    def check_popup(self, case_id):
        """The popup of `case_id`: opener both ways, bridge refused, closed by window.close()."""
        self.server.wait_report(since=self.mark, event="load", tag=case_id)
        talk = self.server.run(case_id, """
return await new Promise((resolve) => {
  window.addEventListener("message", (event) => resolve(String(event.data)), {once: true});
  window.opener.postMessage("hello:" + %s, "*");
});""" % json.dumps(case_id))
        self.assertEqual(talk.get("value"), "welcome:" + case_id, talk)
        call = self.server.run(case_id, """
try {
  return {ok: true, value: await window.__HOST__.core.invoke("app.identifier", {})};
} catch (e) {
  return {ok: false, error: String(e && e.message !== undefined ? e.message : e)};
}""")
        self.assertEqual(call.get("value"),
                         {"ok": False, "error": "Command app.identifier not allowed by ACL"}, call)
        self.server.command(case_id, "run", id="close-" + case_id, code="window.close();")

    def test_window_open_by_host_trigger_and_frame(self):
        opened = {}
        # From a timer: no user gesture.
        for frame in ("main", "child"):
            opened.update(self.run_in(frame, TIMER_CODE % json.dumps(cases("timer", frame))))
        # From a real click.
        for frame in ("main", "child"):
            self.assertEqual(self.run_in(frame, BUTTONS_CODE % (
                json.dumps(cases("click", frame)), json.dumps(BUTTON),
                json.dumps("pop" if frame == "main" else "popframe"))), len(TARGETS))
        clicks = [(frame, column) for frame in ("main", "child")
                  for column in range(len(TARGETS))]
        clicks.sort(key=lambda fc: not TARGETS[fc[1]][2])  # the foreign host's last
        for frame, column in clicks:
            case_id, _ = cases("click", frame)[column]
            opened[case_id] = self.click(case_id, column, frame)["opened"]

        expected_browser = [url for frame in ("main", "child")
                            for (case_id, url), (_, _, inside) in zip(cases("click", frame),
                                                                      TARGETS)
                            if not inside]
        for url in expected_browser:
            self.app.user_dirs.wait_handled(url)
        handled = self.app.user_dirs.handled()

        popups = []
        for trigger in ("timer", "click"):
            for frame in ("main", "child"):
                for (case_id, url), (name, base, inside) in zip(cases(trigger, frame), TARGETS):
                    with self.subTest(case=case_id):
                        popup = trigger == "click" and inside
                        self.assertEqual(opened.get(case_id), "window" if popup else "null")
                        host = base.split("/")[2]
                        path = "/popup?case=%s&tag=%s" % (case_id, case_id)
                        self.assertEqual(len([r for r in self.server.page_requests(
                            host=host, since=self.mark) if r["path"] == path]),
                            1 if popup else 0)
                        to_browser = trigger == "click" and not inside
                        self.assertEqual(handled.count(url), 1 if to_browser else 0, handled)
                        if popup:
                            popups.append(case_id)
        self.assertEqual(sorted(handled), sorted(expected_browser))
        self.assertEqual(len(popups), 6)
        shown = [w for w in self.app.own_windows() if w not in self.windows_before]
        self.assertEqual(len(shown), len(popups), "one window for each popup")
        for window in shown:  # the size the page asked for
            self.assertEqual(self.app.window_size(window), (320, 240))
        for case_id in popups:
            with self.subTest(popup=case_id):
                self.check_popup(case_id)

        # window.close() took every popup away: the one window again, on its start page.
        deadline = time.monotonic() + 30
        while sorted(self.app.own_windows()) != self.windows_before:
            self.assertLess(time.monotonic(), deadline, "the popups did not close")
            time.sleep(0.2)
        self.assertEqual([u for _, u in self.app.pages()], [START])
        self.assertStaysAlive("pop")

    def test_closing_the_main_window_closes_its_popups(self):
        case_id, url = cases("click", "main")[0]  # the application's own host
        self.run_in("main", BUTTONS_CODE % (json.dumps([[case_id, url]]), json.dumps(BUTTON),
                                            json.dumps("pop")))
        self.assertEqual(self.click(case_id, 0, "main")["opened"], "window")
        self.server.wait_report(since=self.mark, event="load", tag=case_id)
        self.assertEqual(len(self.app.own_windows()), len(self.windows_before) + 1)
        # The program ends with its main window: no popup keeps it running.
        self.assertEqual(self.app.close(), 0, self.app.stderr())


if __name__ == "__main__":
    main()
