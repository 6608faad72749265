"""The missing-runtime dialog under Wine and Xvfb, as a person meets it.

Wine has no WebView2 runtime, so kalmora-admin.exe shows the dialog. The window's title is read
from X; its icon and texts by the Windows-side probe (dialog_probe.cpp). The link is clicked
with the mouse where the dialog draws it, and the address must reach the recording default
browser of the Linux desktop; then the OK button ends the dialog, and the program ends as a
failed start.
"""

import json
import os
import subprocess
import time
import unittest

import wine_desktop
from wine_desktop import FAIL_FAST, WineDesktop

DOWNLOAD_PAGE = "https://developer.microsoft.com/microsoft-edge/webview2/"
CONTENT = ("Could not find the WebView2 Runtime.\n\n"
           "Make sure it is installed or download it from "
           '<a href="%s">%s</a>\n\n'
           "You may have it installed on another user account, but it is not available for "
           "this one." % (DOWNLOAD_PAGE, DOWNLOAD_PAGE))


def link_pixels(ppm):
    """Screen-relative points of the window image whose colour is a link's blue."""
    # Binary PPM of 8-bit channels: "P6\n<w> <h>\n255\n" then RGB triples.
    parts = ppm.split(b"\n", 3)
    assert parts[0] == b"P6" and parts[2] == b"255", parts[:3]
    width, height = (int(v) for v in parts[1].split())
    pixels = parts[3]
    points = []
    for y in range(height):
        row = y * width * 3
        for x in range(width):
            r, g, b = pixels[row + 3 * x:row + 3 * x + 3]
            if b > 150 and r < 80 and b - g > 40:
                points.append((x, y))
    return points


class MissingRuntimeDialog(unittest.TestCase):
    def setUp(self):
        self.desktop = WineDesktop()
        self.stderr = os.path.join(self.desktop.root, "stderr.txt")
        self.program = self.desktop.start(wine_desktop.ARGS.program, stderr_path=self.stderr)

    def tearDown(self):
        if self.program.poll() is None:
            self.program.kill()
            self.program.wait()
        self.desktop.close()

    def probe(self, action):
        return self.desktop.run(wine_desktop.ARGS.probe, action, "Error")

    def test_dialog_texts_link_and_end(self):
        window = self.desktop.x_window("^Error$")
        self.assertIsNotNone(window, "no window titled Error appeared")

        seen = self.probe("read")
        self.assertEqual(seen.returncode, 0, seen.stderr)
        dialog = json.loads(seen.stdout)
        self.assertEqual(dialog["title"], "Error")
        self.assertTrue(dialog["icon"], "the dialog shows no icon")
        links = [c["text"] for c in dialog["children"] if c["class"].lower() == "syslink"]
        self.assertEqual(links, [CONTENT])
        buttons = [c["text"] for c in dialog["children"] if c["class"].lower() == "button"]
        self.assertEqual(buttons, ["OK"])

        # Click the link where it is drawn: the blue text in the window's image (which the
        # dialog may still be painting when its window appears).
        blue = []
        deadline = time.monotonic() + 30
        while not blue and time.monotonic() < deadline:
            image = subprocess.run(["import", "-window", window, "-depth", "8", "ppm:-"], env=self.desktop.env,
                                   stdout=subprocess.PIPE, check=True).stdout
            blue = link_pixels(image)
            if not blue:
                time.sleep(0.5)
        self.assertTrue(blue, "no link drawn in the dialog")
        x, y = blue[len(blue) // 2]
        subprocess.run(["xdotool", "mousemove", "--window", window, str(x), str(y),
                        "click", "1"], env=self.desktop.env, check=True)
        self.assertTrue(self.desktop.user.wait_handled(DOWNLOAD_PAGE, timeout=60),
                        "the default browser got %r" % self.desktop.user.handled())
        # The link opens the page and leaves the dialog open.
        self.assertIsNone(self.program.poll())

        closed = self.probe("close")
        self.assertEqual(closed.returncode, 0, closed.stderr)
        self.assertEqual(self.program.wait(timeout=60), FAIL_FAST & 0xFF)
        with open(self.stderr, encoding="utf-8") as f:
            self.assertRegex(f.read(), r"^Kalmora Admin konnte nicht gestartet werden: "
                                       r"no WebView2 runtime: 0x[0-9A-F]{8}\n$")
        self.assertEqual(self.desktop.user.handled(), [DOWNLOAD_PAGE])


if __name__ == "__main__":
    wine_desktop.main()
