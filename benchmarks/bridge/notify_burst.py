#!/usr/bin/env python3
"""Notification burst benchmark: many desktop notifications at once through the page's
notify shim (window.webkit.messageHandlers.notify.postMessage({title, body})).

The program loads the fixture page from the hosted origin, on a session bus where
notify-capture (a capturing notification daemon) owns the notification name. The page counts
its animation frames (requestAnimationFrame) for two seconds, then posts --count notifications
with distinct titles in one go and keeps counting frames. It prints:
  - the time from the first post until the daemon had all of them, and how many arrived
    (distinct titles; none lost means distinct == count);
  - the page's frames in the second before the burst and during it (from the first post until
    the last notification was on the bus): count, rate and the longest gap between frames.

    python3 benchmarks/bridge/notify_burst.py --program build/src/kalmora-admin \
        --capture build/benchmarks/bridge/notify-capture [--count 10000] [--rounds 3]

Needs root (a private network namespace, as the end-to-end tests). It measures and prints.
"""

import argparse
import os
import queue
import statistics
import subprocess
import sys
import threading

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_env  # noqa: E402

BURST = """
const frames = window.__benchFrames = [];
window.__benchStop = false;
function tick() {
  if (window.__benchStop) return;
  frames.push(performance.timeOrigin + performance.now());
  requestAnimationFrame(tick);
}
requestAnimationFrame(tick);
await new Promise(function (resolve) { setTimeout(resolve, 2000); });
const notify = window.webkit.messageHandlers.notify;
const start = performance.timeOrigin + performance.now();
for (let i = 0; i < %d; i++) notify.postMessage({title: 'n' + i, body: 'burst'});
return {start: start, posted: performance.timeOrigin + performance.now()};
"""

FRAMES = "window.__benchStop = true; return window.__benchFrames;"


class Capture:
    def __init__(self, binary, count, env):
        self.proc = subprocess.Popen([binary, str(count)], env=env, stdout=subprocess.PIPE, text=True)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        if self.lines.get(timeout=20) != "ready":
            raise RuntimeError("notify-capture did not take the notification name")

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put(line.strip())

    def result(self, timeout):
        """{count, distinct, first, last} once all arrived, or what arrived within timeout."""
        try:
            line = self.lines.get(timeout=timeout)
        except queue.Empty:
            self.proc.terminate()
            line = self.lines.get(timeout=10)
        f = line.split()
        return {"count": int(f[1]), "distinct": int(f[3]), "first": int(f[5]) / 1000.0, "last": int(f[7]) / 1000.0}

    def stop(self):
        self.proc.terminate()
        self.proc.wait()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--capture", required=True)
    ap.add_argument("--count", type=int, default=10000)
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--timeout", type=float, default=120.0)
    args = ap.parse_args()
    args.program, args.capture = os.path.abspath(args.program), os.path.abspath(args.capture)
    bench_env.enter()

    bench = bench_env.Bench()
    rows = []
    try:
        for n in range(args.rounds):
            env, _ = bench.env()
            capture = Capture(args.capture, args.count, env)
            tag = "burst%d" % n
            try:
                proc = bench.start([args.program], tag,
                                   {"KALMORA_URL": bench_env.HOSTED + "/?tag=" + tag})
                try:
                    marks = bench.run(tag, BURST % args.count)
                    got = capture.result(args.timeout)
                    frames = bench.run(tag, FRAMES)
                finally:
                    bench_env.stop(proc)
            finally:
                capture.stop()
            start, end = marks["start"], got["last"]
            before = [t for t in frames if start - 1000.0 <= t < start]
            during = [t for t in frames if start <= t <= end]
            gaps = [b - a for a, b in zip([start] + during, during + [end])]
            rate_before = float(len(before))  # in the second before the first post
            row = {"all": end - start, "posted": marks["posted"] - start, "count": got["count"],
                   "distinct": got["distinct"], "frames": len(during),
                   "rate": len(during) / ((end - start) / 1000.0) if end > start else 0.0,
                   "gap": max(gaps), "rate_before": rate_before}
            rows.append(row)
            print("round %d  all on the bus after %7.1f ms (posted in %6.1f ms)  received %d, distinct %d of %d"
                  "  frames during %d (%.1f/s, longest gap %.1f ms; before %.1f/s)"
                  % (n, row["all"], row["posted"], row["count"], row["distinct"], args.count, row["frames"],
                     row["rate"], row["gap"], row["rate_before"]), flush=True)
        med = lambda k: statistics.median(r[k] for r in rows)
        print("medians over %d rounds of %d notifications: all on the bus after %.1f ms, lost %d,"
              " frames during the burst %.1f/s (before %.1f/s), longest gap %.1f ms"
              % (args.rounds, args.count, med("all"), max(args.count - r["distinct"] for r in rows),
                 med("rate"), med("rate_before"), med("gap")), flush=True)
    finally:
        bench.close()


if __name__ == "__main__":
    sys.exit(main())
