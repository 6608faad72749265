#!/usr/bin/env python3
"""The main window as the X server sees it: title, identity, size, position, icon, closing."""

import os
import subprocess
import sys

sys.dont_write_bytecode = True
from harness.desktop import SCREEN  # noqa: E402
from harness.testcase import E2ETestCase, main  # noqa: E402

APP_ID = "de.vantor.kalmora.admin"
INNER = (1280, 800)
ICON_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "config",
                         "icons", "icon.ico")


def icon_file_first_image():
    """The 32x32 image of the application icon file as ARGB values, or None."""
    if not os.path.exists(ICON_FILE):
        return None
    raw = subprocess.run(["convert", ICON_FILE + "[0]", "-depth", "8", "rgba:-"],
                         capture_output=True, check=True).stdout
    return [(raw[i + 3] << 24) | (raw[i] << 16) | (raw[i + 1] << 8) | raw[i + 2]
            for i in range(0, len(raw), 4)]


class MainWindow(E2ETestCase):
    def test_window_facts(self):
        mark = self.server.mark()
        with self.launch() as app:
            self.server.wait_report(since=mark, event="load")
            # Exactly one window of the program is shown, with the fixed title; the page's
            # own title ("fixture page") does not replace it.
            self.assertEqual(len(app.find_windows()), 1)
            self.assertIn('"Kalmora Admin"', app.prop("_NET_WM_NAME"))
            self.assertEqual(app.find_windows(title="fixture page"), [])

            instance, klass = app.wm_class()
            self.assertEqual(instance, APP_ID)
            self.assertEqual(klass.lower(), APP_ID)

            x, y, w, h = app.geometry()
            self.assertEqual((w, h), INNER)
            # No window manager runs under plain Xvfb, so nothing decorates or moves the
            # window: its client area sits where the program centred it.
            self.assertEqual((x, y), ((SCREEN[0] - w) // 2, (SCREEN[1] - h) // 2))

            self.assertEqual(app.min_size(), (900, 600))

            icons = app.icons()
            self.assertIn((32, 32), [(iw, ih) for iw, ih, _ in icons])
            pixels = next(px for iw, ih, px in icons if (iw, ih) == (32, 32))
            self.assertEqual(len(pixels), 32 * 32)
            self.assertTrue(all(p >> 24 == 0xFF for p in pixels), "icon has transparent pixels")
            expected = icon_file_first_image()
            if expected is not None:
                self.assertEqual(len(expected), 32 * 32)
                self.assertTrue(pixels == expected,
                                "window icon differs from the first image of icon.ico")

    def test_closing_the_only_window_ends_the_program(self):
        mark = self.server.mark()
        with self.launch() as app:
            self.server.wait_report(since=mark, event="load")
            self.assertEqual(app.close(), 0, app.stderr())


if __name__ == "__main__":
    main()
