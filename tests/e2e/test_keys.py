#!/usr/bin/env python3
"""The window answers the keys and buttons people's hands expect of a browser window (real key
presses through the X server), a page that keeps a key for itself keeps it, and spelling is
checked in text fields."""

import os
import re
import subprocess
import sys
import time

sys.dont_write_bytecode = True
from harness.testcase import E2ETestCase, main  # noqa: E402

HOSTED = "https://admin.kalmora.de"


class Keys(E2ETestCase):
    def x(self, app, *cmd):
        return subprocess.run(cmd, env={"DISPLAY": app.display, "PATH": os.environ["PATH"]},
                              capture_output=True, text=True, check=True).stdout

    def keys(self, app, *names):
        self.x(app, "xdotool", "windowfocus", "--sync", str(app.wait_window()))
        self.x(app, "xdotool", "key", "--clearmodifiers", "--delay", "50", *names)

    def start(self, tag, path="/a"):
        url = HOSTED + path + "?tag=" + tag
        mark = self.server.mark()
        ctx = self.launch(url=url)
        app = ctx.__enter__()
        self.addCleanup(ctx.__exit__, None, None, None)
        self.server.wait_report(since=mark, tag=tag, event="load", href=url)
        # The page has the focus, as after a user's click (on no link).
        self.server.run(tag, "document.getElementById('link').removeAttribute('href'); return 1;")
        app.click(640, 700)
        return app, url

    def loads(self, mark, tag):
        return [r for r in self.server.reports[mark[1]:]
                if r["data"].get("tag") == tag and r["data"].get("event") == "load"]

    def test_reload_keys(self):
        app, url = self.start("r")
        for chord in ("F5", "ctrl+r", "ctrl+shift+r"):
            with self.subTest(chord=chord):
                mark = self.server.mark()
                self.keys(app, chord)
                self.server.wait_report(since=mark, tag="r", event="load", href=url)
                self.assertTrue(self.server.page_requests(since=mark), "the server saw it")

    def test_back_and_forward(self):
        app, _ = self.start("h")
        second = HOSTED + "/b?tag=h"
        mark = self.server.mark()
        self.server.command("h", "go", url=second)
        self.server.wait_report(since=mark, tag="h", event="load", href=second)
        steps = (("alt+Left", "/a"), ("alt+Right", "/b"), ("button 8", "/a"), ("button 9", "/b"))
        for chord, path in steps:
            with self.subTest(chord=chord):
                if chord.startswith("button"):
                    self.x(app, "xdotool", "click", chord.split()[1])  # the mouse's side buttons
                else:
                    self.keys(app, chord)
                # A page may come back from the engine's page cache without loading again:
                # ask the page that answers now where it is.
                deadline = time.monotonic() + 15
                where = None
                while where != path and time.monotonic() < deadline:
                    where = self.server.run("h", "return location.pathname;").get("value")
                    time.sleep(0.2)
                self.assertEqual(where, path, app.stderr())

    def width(self, tag):
        return self.server.run(tag, "return window.innerWidth;")["value"]

    def test_zoom_steps_and_stays_across_navigations(self):
        app, _ = self.start("z")
        normal = self.width("z")
        steps = [("ctrl+plus", 1.1), ("ctrl+plus", 1.25), ("ctrl+minus", 1.1), ("ctrl+0", 1.0),
                 ("ctrl+minus", 0.9)]
        for chord, level in steps:
            with self.subTest(chord=chord, level=level):
                self.keys(app, chord)
                deadline = time.monotonic() + 10
                while abs(self.width("z") - normal / level) > 2 and time.monotonic() < deadline:
                    time.sleep(0.1)
                self.assertAlmostEqual(self.width("z"), normal / level, delta=2)
        mark = self.server.mark()
        self.server.command("z", "go", url=HOSTED + "/other?tag=z")
        self.server.wait_report(since=mark, tag="z", event="load")
        self.assertAlmostEqual(self.width("z"), normal / 0.9, delta=2)

    def test_find_bar(self):
        app, _ = self.start("f")
        self.server.run("f", """
            document.body.insertAdjacentHTML('afterbegin',
              '<p style="font-size:30px">Apfel Birne apfel Kirsche APFEL</p>');
            window.typed = '';
            document.addEventListener('keydown', e => { window.typed += e.key; });
            return 1;""")
        self.keys(app, "ctrl+f")
        time.sleep(0.5)
        self.x(app, "xdotool", "type", "--delay", "50", "apfel")
        deadline = time.monotonic() + 10
        selected = None
        while time.monotonic() < deadline:
            selected = self.server.run("f", "return String(window.getSelection());")["value"]
            if selected.lower() == "apfel":
                break
            time.sleep(0.2)
        self.assertEqual(selected.lower(), "apfel")
        self.assertNotIn("apfel", self.server.run("f", "return window.typed;")["value"],
                         "the typing went into the find bar, not the page")
        shot = subprocess.run(["import", "-window", str(app.wait_window()), "png:-"],
                              env={"DISPLAY": app.display, "PATH": os.environ["PATH"]},
                              capture_output=True).stdout
        # The bar's corner, enlarged for the reader.
        bar = subprocess.run(["convert", "png:-", "-gravity", "NorthEast", "-crop", "480x44+0+0",
                              "+repage", "-resize", "300%", "png:-"], input=shot,
                             capture_output=True).stdout
        text = subprocess.run(["tesseract", "stdin", "stdout", "-l", "deu", "--psm", "6"],
                              input=bar, capture_output=True).stdout.decode("utf-8", "replace")
        self.assertRegex(text, r"3\s*Treffer")
        # Escape closes the bar and the page has the keys again.
        self.keys(app, "Escape")
        time.sleep(0.5)
        self.keys(app, "x")
        deadline = time.monotonic() + 10
        while "x" not in self.server.run("f", "return window.typed;")["value"] and \
                time.monotonic() < deadline:
            time.sleep(0.2)
        self.assertIn("x", self.server.run("f", "return window.typed;")["value"])

    def test_print_opens_the_print_dialog(self):
        app, _ = self.start("p")
        main_window = app.wait_window()
        self.keys(app, "ctrl+p")
        deadline = time.monotonic() + 20
        others = []
        while not others and time.monotonic() < deadline:
            out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(app.proc.pid),
                                  "--name", ""],
                                 env={"DISPLAY": app.display, "PATH": os.environ["PATH"]},
                                 capture_output=True, text=True).stdout
            others = [int(w) for w in out.split() if int(w) != main_window]
            time.sleep(0.2)
        self.assertTrue(others, "no print dialog")
        self.x(app, "xdotool", "key", "--window", str(others[0]), "Escape")

    def test_a_page_that_keeps_a_key_keeps_it(self):
        app, url = self.start("k")
        self.server.run("k", """
            window.kept = [];
            document.addEventListener('keydown', e => {
              if (e.key === 'F5' || (e.ctrlKey && e.key === 'f')) {
                e.preventDefault(); window.kept.push(e.key);
              }
            });
            return 1;""")
        mark = self.server.mark()
        self.keys(app, "F5", "ctrl+f")
        deadline = time.monotonic() + 10
        kept = []
        while len(kept) < 2 and time.monotonic() < deadline:
            kept = self.server.run("k", "return window.kept;")["value"]
            time.sleep(0.2)
        self.assertEqual(kept, ["F5", "f"])
        time.sleep(1)
        self.assertEqual(self.loads(mark, "k"), [], "no reload")
        self.keys(app, "a")  # the page still gets typing: no find bar took the focus
        self.assertStaysAlive("k")


class Spelling(E2ETestCase):
    def test_a_misspelt_german_word_is_marked(self):
        url = HOSTED + "/?tag=s"
        mark = self.server.mark()
        with self.launch(url=url, extra_env={"LANGUAGE": "de_DE"}) as app:
            self.server.wait_report(since=mark, tag="s", event="load")
            self.server.run("s", """
                document.body.innerHTML = '<textarea id="t" spellcheck="true" ' +
                  'style="position:fixed;left:0;top:0;width:900px;height:200px;font-size:40px;' +
                  'background:#fff;color:#000;border:0;outline:0"></textarea>';
                return 1;""")
            app.click(300, 100)
            subprocess.run(["xdotool", "type", "--delay", "40", "Haus Fehlerr Strase "],
                           env={"DISPLAY": app.display, "PATH": os.environ["PATH"]}, check=True)
            deadline = time.monotonic() + 20
            marked = False
            while not marked and time.monotonic() < deadline:
                shot = subprocess.run(["import", "-window", str(app.wait_window()), "-crop",
                                       "900x200+0+0", "-depth", "8", "txt:-"],
                                      env={"DISPLAY": app.display, "PATH": os.environ["PATH"]},
                                      capture_output=True, text=True).stdout
                for m in re.finditer(r"\((\d+),(\d+),(\d+)\)", shot):
                    r, g, b = map(int, m.groups())
                    if r > 180 and g < 90 and b < 90:
                        marked = True
                        break
                time.sleep(0.5)
            self.assertTrue(marked, "no red spelling mark under the misspelt words")


if __name__ == "__main__":
    main()
