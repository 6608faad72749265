#!/usr/bin/env python3
"""Bridge benchmark: the program's command bridge beside the engine's bare round trip.

Three windows run at once, each with fresh user folders, on the same fixture page from the
hosted origin:
  program   window.__HOST__.core.invoke('notification.is_permission_granted', {}) -> true
            (a cheap command the policy grants the hosted origin: page script, isolated world,
            message, trusted caller, policy, dispatch, JSON and the reply);
  bare      bare-bridge: window.webkit.messageHandlers.bare.postMessage(<a call text of the
            same size>), a handler with reply in the page's own world that answers with the
            text it got: the engine's bare round trip;
  isolated  bare-bridge --isolated: the same handler in an isolated world, reached through one
            CustomEvent each way (the engine's floor for a bridge that child frames and page
            script cannot reach).
After a warm-up, --calls sequential calls (each awaited before the next) and --calls
concurrent ones (all issued, then awaited together) run in each, in --chunks turns that go
round the three windows, so that a change of the machine's load touches all alike. For each it
prints the wall time per call, measured in the page, and the CPU time per call of the UI
process and of the web process, from /proc (the part of a call's cost that other load on the
machine does not stretch); medians over the turns, then the ratios program / bare and
program / isolated.

With --baseline PATH an earlier build of the program runs as a fourth window ("baseline"),
for a before/after comparison under the same load.

With --memory N it then runs N more sequential calls in each and prints the USS of the UI
process and of the web process before and after.

    python3 benchmarks/bridge/bridge.py --program build/src/kalmora-admin \\
        --bare build/benchmarks/bridge/bare-bridge [--calls 20000] [--chunks 5] [--memory 300000] \
        [--baseline OLD-BUILD/kalmora-admin]

Needs root (a private network namespace, as the end-to-end tests). It measures and prints;
it asserts nothing beyond every call answering as expected.
"""

import argparse
import os
import statistics
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_env  # noqa: E402

COMMAND = "notification.is_permission_granted"
CALL_TEXT = '{"id":1,"cmd":"%s","args":{}}' % COMMAND

SENDERS = {
    "program": ("(function () { const invoke = window.__HOST__.core.invoke;"
                " return function () { return invoke('%s', {}); }; })()" % COMMAND,
                "function (v) { return v === true; }"),
    "bare": ("(function () { const h = window.webkit.messageHandlers.bare;"
             " return function () { return h.postMessage('%s'); }; })()" % CALL_TEXT,
             "function (v) { return v === '%s'; }" % CALL_TEXT),
    # Answers come back in the order of the calls (the handler answers each at once).
    "isolated": ("(function () { const waiting = []; let head = 0;"
                 " window.addEventListener('__bare:answer', function (e) { const r = waiting[head];"
                 " waiting[head++] = undefined; if (head === waiting.length) { waiting.length = 0; head = 0; }"
                 " r(e.detail); });"
                 " return function () { return new Promise(function (resolve) { waiting.push(resolve);"
                 " window.dispatchEvent(new CustomEvent('__bare:call', {detail: '%s'})); }); }; })()" % CALL_TEXT,
                 "function (v) { return v === '%s'; }" % CALL_TEXT),
}

SETUP = """
const send = %s;
const check = %s;
window.__bench = {
  sequential: async function (n) {
    const t = performance.now();
    for (let i = 0; i < n; i++) {
      const v = await send();
      if (!check(v)) throw new Error('unexpected answer ' + JSON.stringify(v));
    }
    return (performance.now() - t) * 1000 / n;
  },
  concurrent: async function (n) {
    const t = performance.now();
    const all = new Array(n);
    for (let i = 0; i < n; i++) all[i] = send();
    const values = await Promise.all(all);
    const us = (performance.now() - t) * 1000 / n;
    for (const v of values) if (!check(v)) throw new Error('unexpected answer ' + JSON.stringify(v));
    return us;
  },
};
return true;
"""


class Contender:
    def __init__(self, who, args, bench):
        self.who, self.bench, self.tag = who, bench, who
        url = bench_env.HOSTED + "/?tag=" + who
        if who in ("program", "baseline"):
            binary = args.program if who == "program" else args.baseline
            self.proc = bench.start([binary], who, {"KALMORA_URL": url})
        elif who == "isolated":
            self.proc = bench.start([args.bare, "--isolated", url], who)
        else:
            self.proc = bench.start([args.bare, url], who)
        self.web = bench_env.web_process(self.proc.pid)
        bench.run(who, SETUP % SENDERS["program" if who == "baseline" else who])
        self.rows = {"sequential": [], "concurrent": []}

    def turn(self, mode, n):
        """Runs n calls; returns (wall us, UI CPU us, web CPU us) per call."""
        cpu = lambda: (bench_env.cpu_seconds(self.proc.pid), bench_env.cpu_seconds(self.web))
        before = cpu()
        wall = self.bench.run(self.tag, "return await window.__bench.%s(%d);" % (mode, n))
        after = cpu()
        row = (wall, (after[0] - before[0]) * 1e6 / n, (after[1] - before[1]) * 1e6 / n)
        self.rows[mode].append(row)
        return row

    def memory(self):
        return bench_env.uss_kib(self.proc.pid), bench_env.uss_kib(self.web)

    def stop(self):
        bench_env.stop(self.proc)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--bare", required=True)
    ap.add_argument("--calls", type=int, default=20000)
    ap.add_argument("--chunks", type=int, default=5)
    ap.add_argument("--warmup", type=int, default=2000)
    ap.add_argument("--baseline", help="an earlier build of the program, to run beside it")
    ap.add_argument("--memory", type=int, default=0, metavar="N",
                    help="also run N sequential calls and show the memory before and after")
    args = ap.parse_args()
    args.program, args.bare = os.path.abspath(args.program), os.path.abspath(args.bare)
    who_all = ("program", "bare", "isolated")
    if args.baseline:
        args.baseline = os.path.abspath(args.baseline)
        who_all += ("baseline",)
    bench_env.enter()

    bench = bench_env.Bench()
    contenders = []
    try:
        for who in who_all:
            contenders.append(Contender(who, args, bench))
        for c in contenders:
            c.turn("sequential", args.warmup)
            c.rows["sequential"].clear()
        per_turn = max(1, args.calls // args.chunks)
        for k in range(args.chunks):
            for mode in ("sequential", "concurrent"):
                shift = k % len(contenders)
                for c in contenders[shift:] + contenders[:shift]:
                    wall, ui, web = c.turn(mode, per_turn)
                    print("turn %d %-10s %-8s %7.1f us/call  cpu ui %6.1f us  web %6.1f us"
                          % (k, mode, c.who, wall, ui, web), flush=True)
        med = {c.who: {mode: [statistics.median(r[i] for r in c.rows[mode]) for i in range(3)]
                       for mode in c.rows} for c in contenders}
        print("medians over %d turns, %d calls each (wall time per call in the page; CPU time per call):"
              % (args.chunks, per_turn))
        for mode in ("sequential", "concurrent"):
            for who in who_all:
                wall, ui, web = med[who][mode]
                print("  %-10s %-8s %7.1f us/call  cpu ui %6.1f us  web %6.1f us  ui+web %6.1f us"
                      % (mode, who, wall, ui, web, ui + web))
        for who in who_all:
            if who in ("bare", "isolated"):
                continue
            for floor in ("bare", "isolated"):
                for mode in ("sequential", "concurrent"):
                    p, f = med[who][mode], med[floor][mode]
                    print("  %-8s / %-8s %-10s wall %.3fx  cpu ui+web %.3fx"
                          % (who, floor, mode, p[0] / f[0], (p[1] + p[2]) / (f[1] + f[2])), flush=True)

        if args.memory:
            print("memory over %d more sequential calls (USS in KiB, UI process and web process):" % args.memory)
            before = {c.who: c.memory() for c in contenders}
            left = args.memory
            while left > 0:
                step = min(left, 20000)
                for c in contenders:
                    c.turn("sequential", step)
                left -= step
            for c in contenders:
                after = c.memory()
                print("  %-8s ui %7s -> %7s KiB   web %7s -> %7s KiB"
                      % (c.who, before[c.who][0], after[0], before[c.who][1], after[1]), flush=True)
    finally:
        for c in contenders:
            c.stop()
        bench.close()


if __name__ == "__main__":
    sys.exit(main())
