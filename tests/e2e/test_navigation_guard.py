#!/usr/bin/env python3
"""Refused web addresses see nothing of the window: no request, no TLS handshake.

A page on the allowed host sends the main frame to a foreign host four ways: a form that
posts a password, a location change, a 302 from the allowed host, and a real click on a link.
Each way runs with the profile's cache folder usable, with it unusable (it lies below a
regular file, so the navigation rules are compiled in a private temporary folder), and with
no writable folder at all (cache and temporary folder both unusable: the window fails closed).
The foreign server must see neither a request nor a handshake; the window keeps its page,
and the page keeps working, also when the click lands while a request of the page is open.
Where the rules are in place the foreign address goes to the default browser; failing closed,
only what the user clicked does.
"""

import contextlib
import os
import sys
import urllib.parse

sys.dont_write_bytecode = True
from harness.testcase import E2ETestCase, main  # noqa: E402

START = "https://admin.kalmora.de/start?tag=%s"
FOREIGN = "foreign.test"
NOT_AVAILABLE = "navigation filter not available"


class NavigationGuard(E2ETestCase):
    def blocked_folder(self, name):
        """A path below a regular file: nothing can ever be created there."""
        plain = os.path.join(self.env.workdir, "plain-file-" + name)
        with open(plain, "w") as f:
            f.write("not a folder\n")
        return os.path.join(plain, name)

    def modes(self):
        tmp = os.path.join(self.env.workdir, "tmp-usable")
        os.makedirs(tmp, exist_ok=True)
        return [
            ("normal", {"TMPDIR": tmp}, True),
            ("cache unusable", {"XDG_CACHE_HOME": self.blocked_folder("cache"), "TMPDIR": tmp}, True),
            ("nothing writable", {"XDG_CACHE_HOME": self.blocked_folder("cache2"),
                                  "TMPDIR": self.blocked_folder("tmp")}, False),
        ]

    def start(self, tag, extra_env, link=None, stop=None):
        """Starts the program on the allowed host's page; it stops at the test's end, or with
        `stop` (an ExitStack) when that closes."""
        url = START % tag
        if link is not None:
            url += "&link=" + urllib.parse.quote(link, safe="")
        mark = self.server.mark()
        ctx = self.launch(url=url, extra_env=extra_env)
        app = ctx.__enter__()
        if stop is not None:
            stop.push(ctx.__exit__)
        else:
            self.addCleanup(ctx.__exit__, None, None, None)
        self.server.wait_report(since=mark, event="load", tag=tag, href=url)
        return app, mark, url

    def test_foreign_hosts_see_nothing(self):
        for mode, extra_env, guarded in self.modes():
            for how in ("post", "location", "redirect", "click"):
                # Each case's program ends with it: one window on the screen at a time, so
                # that the click lands on this case's page.
                with self.subTest(mode=mode, how=how), contextlib.ExitStack() as stop:
                    tag = "guard-%s-%s" % (mode.split()[0], how)
                    target = "https://%s/%s?secret=%s" % (FOREIGN, how, tag)
                    if how == "click":
                        # The click lands while the page still waits for the answer to its
                        # load report, a request of the page in flight: the navigation, held
                        # back or refused, must leave a page that still works.
                        release = self.server.hold_load_report(tag)
                        stop.callback(release)
                    app, mark, start = self.start(tag, extra_env,
                                                  link=target if how == "click" else None,
                                                  stop=stop)
                    self.assertEqual(NOT_AVAILABLE in app.stderr(), not guarded, app.stderr())
                    if how == "post":
                        self.server.command(tag, "post", url=target)
                    elif how == "location":
                        self.server.command(tag, "go", url=target)
                    elif how == "redirect":
                        self.server.command(tag, "go", url="https://admin.kalmora.de/__redirect?to="
                                            + urllib.parse.quote(target, safe=""))
                    else:
                        app.click(300, 300)
                    handed = guarded or how == "click"
                    if handed:
                        self.assertTrue(app.user_dirs.wait_handled(target),
                                        "default handler got %r" % app.user_dirs.handled())
                        self.assertEqual(app.user_dirs.handled(), [target])
                    if how == "click":
                        release()
                    # The page stays and answers (twice, so that a late load would show).
                    self.assertStaysAlive(tag)
                    self.assertStaysAlive(tag)
                    self.assertEqual([u for _, u in app.pages()], [start])
                    if not handed:
                        self.assertEqual(app.user_dirs.handled(), [])
                    if how == "redirect":  # the allowed host did see the redirecting request
                        self.assertTrue(any(r["path"].startswith("/__redirect")
                                            for r in self.server.requests[mark[0]:]))
                    self.assertEqual(self.server.page_requests(host=FOREIGN, since=mark), [])
                    self.assertEqual(self.server.tls_handshakes(host=FOREIGN, since=mark), [])

    def test_temporary_rules_are_removed_and_scope_still_holds(self):
        # With the cache unusable the rules live only in memory once loaded: no folder of
        # ours is left in the temporary folder, and allowed hosts still load in the window.
        tmp = os.path.join(self.env.workdir, "tmp-watch")
        os.makedirs(tmp, exist_ok=True)
        env = {"XDG_CACHE_HOME": self.blocked_folder("cache3"), "TMPDIR": tmp}
        tag = "guard-tmp"
        app, mark, _ = self.start(tag, env)
        self.assertNotIn(NOT_AVAILABLE, app.stderr())
        self.assertEqual([n for n in os.listdir(tmp) if n.startswith("navigation-rules-")], [])
        target = "https://pay.stripe.com/checkout?tag=guard-tmp2"
        self.server.command(tag, "go", url=target)
        self.server.wait_report(since=mark, event="load", href=target)
        self.assertEqual(app.user_dirs.handled(), [])


if __name__ == "__main__":
    main()
