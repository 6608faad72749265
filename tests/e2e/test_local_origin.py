#!/usr/bin/env python3
"""The local origin serves the loading page for every path; the program never shows it itself.

The loading page runs no script, so it cannot report. The engine's inspector listing tells
the page's address and title, and a screenshot tells that its own style applied: its
background (#f9fafb) fills the client area, where the fixture page is blue and an empty or
error page is not that colour.
"""

import sys
import time

sys.dont_write_bytecode = True
from harness.testcase import E2ETestCase, main  # noqa: E402

LOADING_BACKGROUND = (0xF9, 0xFA, 0xFB)
FIXTURE_BACKGROUND = (0, 128, 255)
SAMPLE_POINTS = ((5, 5), (1270, 790), (640, 60))


class LocalOrigin(E2ETestCase):
    def wait_colour(self, app, colour, tries=50):
        seen = None
        for _ in range(tries):
            seen = [app.client_pixel(x, y) for x, y in SAMPLE_POINTS]
            if all(p == colour for p in seen):
                return
            time.sleep(0.2)
        self.fail("client area shows %r, expected %r" % (seen, colour))

    def test_every_path_yields_the_loading_page(self):
        for i, target in enumerate(("localapp://host/", "localapp://host/index.html",
                                    "localapp://host/nope", "localapp://host/deep/er/x.css")):
            with self.subTest(target=target):
                tag = "local%d" % i
                mark = self.server.mark()
                with self.launch(url="https://admin.kalmora.de/start?tag=" + tag) as app:
                    self.server.wait_report(since=mark, event="load", tag=tag)
                    self.wait_colour(app, FIXTURE_BACKGROUND)
                    self.server.command(tag, "go", url=target)
                    app.wait_page(lambda t, u: u == target and t == "Kalmora Admin",
                                  what="the loading page at " + target)
                    self.wait_colour(app, LOADING_BACKGROUND)
                    self.assertIsNone(self.server.alive(tag, 3))
                    self.assertEqual(app.user_dirs.handled(), [])

    def test_a_failed_load_does_not_fall_back_to_the_loading_page(self):
        # Nothing listens on port 9: the first load fails at once.
        target = "https://admin.kalmora.de:9/"
        with self.launch(url=target) as app:
            # The engine lists the failed load as an empty page or an error page.
            app.wait_page(lambda t, u: True, what="any page")
            for _ in range(10):
                listed = app.pages()
                self.assertFalse(any(u.startswith("localapp:") for _, u in listed), listed)
                self.assertNotEqual(app.client_pixel(5, 5), LOADING_BACKGROUND)


if __name__ == "__main__":
    main()
