#!/usr/bin/env python3
"""Requests for a new window (window.open), observed from a page on the allowed host.

One program start, one page (admin.kalmora.de) with a child frame from another site
(other.test). Each case asks `window.open` for an address on one of four hosts: the
application's own, the payment provider's, a project host of the backend platform, and a
foreign one; once from a timer and once from a real pointer click (xdotool), in the main frame
and in the child frame. For every case:
- `window.open` returned null in the page (no window object was made);
- no request for the address reached the fixture server (nothing loaded it anywhere);
- the recording default browser got the address exactly once for a click to the foreign host,
  and never otherwise;
and in the end the program still shows its one window with its start page.

The timer cases run before any click, so that no click's user activation reaches them; the
clicks to the foreign host come last, so that a wrong hand-off of an earlier case would have
reached the recorder before the ones awaited.
"""

import json
import sys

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
        out.append((case, base + "?case=" + case))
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
cases.forEach(([id, url], column) => {
  const button = document.createElement("button");
  button.textContent = id;
  button.style.cssText = %s.replace("%%d", String(20 + column * 160));
  button.addEventListener("click", (event) => {
    event.preventDefault();
    const opened = window.open(url) === null ? "null" : "window";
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
        self.windows_before = sorted(self.app.all_windows())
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

        for trigger in ("timer", "click"):
            for frame in ("main", "child"):
                for (case_id, url), (name, base, inside) in zip(cases(trigger, frame), TARGETS):
                    with self.subTest(case=case_id):
                        self.assertEqual(opened.get(case_id), "null")
                        host, path = base.split("/")[2], "/popup?case=" + case_id
                        self.assertEqual([r for r in self.server.page_requests(
                            host=host, since=self.mark) if r["path"] == path], [])
                        to_browser = trigger == "click" and not inside
                        self.assertEqual(handled.count(url), 1 if to_browser else 0, handled)
        self.assertEqual(sorted(handled), sorted(expected_browser))

        # Still the one window, on its start page.
        self.assertEqual(sorted(self.app.all_windows()), self.windows_before)
        self.assertEqual([u for _, u in self.app.pages()], [START])
        self.assertStaysAlive("pop")


if __name__ == "__main__":
    main()
