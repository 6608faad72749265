#!/usr/bin/env python3
"""The navigation rule, observed from a page on the allowed host (admin.kalmora.de).

Each row starts the program on its own start page and sends the page elsewhere, by script
(location.href) or by a real pointer click on a full-page link:
- "stays": the target page loads in the window and reports itself from the target host;
- "browser": the default handler (the recorder) gets the exact address, the fixture server
  never sees a request for the target host, and the start page is still there and answering;
- the non-web schemes are let through to the engine (see the row comments).
"""

import sys
import urllib.parse

sys.dont_write_bytecode = True
from harness.testcase import E2ETestCase, main  # noqa: E402

START = "https://admin.kalmora.de/start?tag=%s"


class Rule(E2ETestCase):
    def start(self, tag, link=None):
        url = START % tag
        if link is not None:
            url += "&link=" + urllib.parse.quote(link, safe="")
        mark = self.server.mark()
        ctx = self.launch(url=KALMORA_URL_FOR(url))
        app = ctx.__enter__()
        self.addCleanup(ctx.__exit__, None, None, None)
        self.server.wait_report(since=mark, event="load", tag=tag, href=url)
        return app, mark, url

    def send(self, app, tag, target, how):
        if how == "click":
            app.click(300, 300)
        else:
            self.server.command(tag, "go", url=target)

    # ---- stays in the window -----------------------------------------------------------
    STAYS = [
        # target (tag appended), the host and port the server must see
        ("http://admin.kalmora.de/next", 80),
        ("https://admin.kalmora.de:8443/next", 8443),
        ("https://admin.kalmora.de/other/path#frag", 443),
        ("https://stripe.com/pay", 443),
        ("https://pay.stripe.com/checkout", 443),
        ("http://pay.stripe.com:8080/odd-port", 8080),
        ("https://x.supabase.co/rest", 443),
    ]

    def test_allowed_targets_open_in_the_window(self):
        for i, (target, port) in enumerate(self.STAYS):
            for how in ("script", "click"):
                if how == "click" and i % 2:   # clicks for a sample; script for every row
                    continue
                with self.subTest(target=target, how=how):
                    tag = "stay%d%s" % (i, how)
                    base, _, frag = target.partition("#")
                    full = base + ("&" if "?" in base else "?") + "tag=" + tag + \
                        ("#" + frag if frag else "")
                    app, mark, _ = self.start(tag, link=full if how == "click" else None)
                    self.send(app, tag, full, how)
                    host = urllib.parse.urlsplit(full).hostname
                    rep = self.server.wait_report(since=mark, event="load", href=full)
                    self.assertEqual((rep["host"], rep["port"]), (host, port))
                    self.assertEqual(app.user_dirs.handled(), [])

    # ---- handed to the default browser ---------------------------------------------------
    BROWSER = [
        "https://sub.admin.kalmora.de/x",          # subdomain of the allowed host
        "https://kalmora.de/x",                    # the domain above it
        "http://kalmora.de:8443/x?y=1",
        "https://supabase.co/x",                   # the backend domain itself
        "https://notsupabase.co/x",                # glued to a longer label
        "https://notstripe.com/x",
        "https://stripe.com.evil.test/x",          # service domain as a prefix only
        "https://foreign.test/path?q=1&r=%C3%A4#frag",
        "http://other.test:8080/",                 # a port the fixture server serves
    ]

    def test_other_web_addresses_go_to_the_default_browser(self):
        for i, target in enumerate(self.BROWSER):
            for how in ("script", "click"):
                if how == "click" and i % 3:   # clicks for a sample; script for every row
                    continue
                with self.subTest(target=target, how=how):
                    tag = "away%d%s" % (i, how)
                    app, mark, start = self.start(tag, link=target if how == "click" else None)
                    self.send(app, tag, target, how)
                    self.assertTrue(app.user_dirs.wait_handled(target),
                                    "default handler got %r" % app.user_dirs.handled())
                    self.assertEqual(app.user_dirs.handled(), [target])
                    # The window did not move: its page still answers and is still listed.
                    self.assertStaysAlive(tag)
                    self.assertEqual([u for _, u in app.pages()], [start])
                    host = urllib.parse.urlsplit(target).hostname
                    self.assertEqual(self.server.page_requests(host=host, since=mark), [])

    def test_host_case_is_normalized_before_comparing(self):
        tag = "case"
        app, mark, _ = self.start(tag)
        self.server.command(tag, "go", url="https://ADMIN.Kalmora.DE/Case?tag=case2")
        self.server.wait_report(since=mark, event="load",
                                href="https://admin.kalmora.de/Case?tag=case2")
        self.server.command("case2", "go", url="https://FOREIGN.test/Up")
        self.assertTrue(app.user_dirs.wait_handled("https://foreign.test/Up"),
                        app.user_dirs.handled())

    # ---- other schemes: left to the engine ------------------------------------------------
    def test_about_blank_is_let_through(self):
        app, _, _ = self.start("blank")
        self.server.command("blank", "go", url="about:blank")
        app.wait_page(lambda t, u: u == "about:blank", what="about:blank")
        self.assertIsNone(self.server.alive("blank", 3))
        self.assertEqual(app.user_dirs.handled(), [])

    def test_data_address_is_let_through_to_the_engine(self):
        # The rule lets data: through. Whether the engine then shows a data: document as the
        # top-level page is its own setting (by default it refuses page-initiated ones).
        # Either way nothing may be handed to the default handler and the window may show
        # only the data document or its start page.
        target = "data:text/html,<title>data-doc</title><p>data"
        for how in ("script", "click"):
            with self.subTest(how=how):
                tag = "data" + how
                app, _, start = self.start(tag, link=target if how == "click" else None)
                self.send(app, tag, target, how)
                outcome = None
                for _ in range(3):
                    if app.pages() == [("data-doc", target)]:
                        outcome = "shown"
                        break
                    if self.server.alive(tag, 3):
                        outcome = "refused by the engine"
                if outcome == "refused by the engine":
                    self.assertEqual([u for _, u in app.pages()], [start])
                self.assertIsNotNone(outcome, "window shows %r" % (app.pages(),))
                print("data: via %s: %s" % (how, outcome), file=sys.stderr)
                self.assertEqual(app.user_dirs.handled(), [])

    def test_mail_and_phone_links_are_not_cancelled_by_the_rule(self):
        # The rule lets these through to the engine. What follows is the engine's: it either
        # hands the address to the system (the recorder gets it, the page stays) or tries to
        # show it, fails, and replaces the page with its failed-load page. A rule that
        # cancelled the navigation without a hand-off would leave the page in place with
        # nothing recorded, which is what this test catches.
        for target in ("mailto:someone@kalmora.test?subject=Hi", "tel:+4930123456"):
            for how in ("script", "click"):
                with self.subTest(target=target, how=how):
                    tag = ("mail" if target.startswith("mailto") else "tel") + how
                    app, _, start = self.start(tag, link=target if how == "click" else None)
                    self.send(app, tag, target, how)
                    handed = app.user_dirs.wait_handled(target, timeout=5)
                    alive = self.server.alive(tag, 5) is not None
                    pages = [u for _, u in app.pages()]
                    if handed:
                        outcome = "handed to the system by the engine"
                        self.assertEqual(app.user_dirs.handled(), [target])
                        self.assertTrue(alive)
                    else:
                        outcome = "engine could not show it; page replaced by %r" % (pages,)
                        self.assertFalse(alive, "navigation to %s was dropped" % target)
                        self.assertNotEqual(pages, [start])
                    print("%s via %s: %s" % (target, how, outcome), file=sys.stderr)

def KALMORA_URL_FOR(url):
    return url


if __name__ == "__main__":
    main()
