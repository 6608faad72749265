"""Start-up under Wine: KALMORA_URL read from the UTF-16 environment, and how the program ends.

The launcher (launcher.cpp) starts kalmora-admin.exe with KALMORA_URL set to exact UTF-16
code units, unpaired surrogates included, closes the missing-runtime dialog when it shows, and
reports the full exit code. Wine has no WebView2 runtime, so an accepted address leads to that
dialog and then to the failed start; an address that does not parse ends before any window.
"""

import os
import shutil
import sys
import tempfile
import unittest

import wine_desktop
from wine_desktop import FAIL_FAST, WineDesktop, windows_path

BAD_ADDRESS = "ungueltige App-URL: "
NO_RUNTIME = "Kalmora Admin konnte nicht gestartet werden: no WebView2 runtime: "


def code_units(text):
    """Comma-separated hexadecimal UTF-16 code units; lone surrogates pass as they are."""
    if text == "":
        return "empty"
    data = text.encode("utf-16-le", "surrogatepass")
    return ",".join("%04x" % int.from_bytes(data[i:i + 2], "little")
                    for i in range(0, len(data), 2))


# (what, value or None for unset, accepted). Accepted: the address resolved and start-up went
# on to the runtime check. A value read through the ANSI code page would turn each of the two
# non-ASCII cases the other way round: "ü" as the byte 0xFC is not UTF-8, so it would fall back
# to the default, and the unpaired surrogate as "?" would be parsed.
CASES = [
    ("not set: the default", None, True),
    ("empty: no fallback to the default", "", False),
    ("blanks around a valid address", "  https://example.com/  ", True),
    ("relative path without a scheme", "pfad/ohne/schema", False),
    ("non-ASCII in a valid address", "https://example.com/b\u00fccher", True),
    ("non-ASCII in a relative path reaches the parser", "b\u00fccher/ohne/schema", False),
    ("unpaired surrogate: silently the default", "\ud800pfad/ohne/schema", True),
    ("unpaired low surrogate at the end", "https://example.com/\udc00", True),
]


class StartupEnvironment(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = WineDesktop()

    @classmethod
    def tearDownClass(cls):
        cls.desktop.close()

    def launch(self, program, value):
        err = os.path.join(self.desktop.root, "stderr.txt")
        # The launcher always prints what it found; Wine itself sometimes fails to start it on a
        # loaded machine, exiting with 1 and saying nothing (its diagnostics are off). Such a
        # start is made once more.
        for attempt in (1, 2):
            result = self.desktop.run(
                wine_desktop.ARGS.launcher, windows_path(program),
                "unset" if value is None else code_units(value), windows_path(err), "Error")
            if result.returncode == 0 or result.stdout or result.stderr:
                break
            print("Wine did not start the launcher (exit %d, no output)%s"
                  % (result.returncode, "; once more" if attempt == 1 else ""),
                  file=sys.stderr, flush=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        fields = dict(item.split("=", 1) for item in result.stdout.split())
        with open(err, encoding="utf-8") as f:
            return int(fields["exit"], 16), fields["dialog"] == "yes", f.read()

    def test_kalmora_url_table(self):
        for what, value, accepted in CASES:
            with self.subTest(what):
                code, dialog, err = self.launch(wine_desktop.ARGS.program, value)
                self.assertEqual(code, FAIL_FAST, "exit code 0x%08X" % code)
                self.assertEqual(dialog, accepted)
                if accepted:
                    self.assertTrue(err.startswith(NO_RUNTIME), err)
                else:
                    self.assertEqual(err, BAD_ADDRESS + "missing-scheme-non-relative-URL\n")

    def test_loader_is_taken_from_beside_the_program_only(self):
        # Without WebView2Loader.dll beside it the program cannot ask for a runtime at all:
        # a failed start, and no missing-runtime dialog.
        alone = tempfile.mkdtemp(prefix="kalmora-alone-")
        try:
            program = shutil.copy(wine_desktop.ARGS.program, alone)
            code, dialog, err = self.launch(program, None)
            self.assertEqual(code, FAIL_FAST, "exit code 0x%08X" % code)
            self.assertFalse(dialog)
            self.assertEqual(err, "Kalmora Admin konnte nicht gestartet werden: "
                                  "WebView2Loader.dll unusable: 0x8007007E\n")
        finally:
            shutil.rmtree(alone, ignore_errors=True)


if __name__ == "__main__":
    wine_desktop.main()
