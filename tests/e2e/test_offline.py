#!/usr/bin/env python3
"""A start without the server is no dead end: the program's own German page says what happened
(read off the screen), tries again by itself once the server is back, and its button
"Erneut versuchen" loads the address at once. A certificate that is not trusted is never
bypassed."""

import os
import shutil
import subprocess
import sys
import time

sys.dont_write_bytecode = True
from harness.fixture_server import FixtureServer  # noqa: E402
from harness.testcase import E2ETestCase, main  # noqa: E402

BUTTON_RGB = (0x25, 0x63, 0xEB)  # the page's button "Erneut versuchen"


class Offline(E2ETestCase):
    def setUp(self):
        if shutil.which("tesseract") is None:
            self.fail("tesseract is needed to read the page (scripts/setup installs it)")

    def screen_text(self, app):
        shot = subprocess.run(["import", "-window", str(app.wait_window()), "png:-"],
                              env={"DISPLAY": app.display, "PATH": os.environ["PATH"]},
                              capture_output=True).stdout
        out = subprocess.run(["tesseract", "stdin", "stdout", "-l", "deu"], input=shot,
                             capture_output=True)
        return " ".join(out.stdout.decode("utf-8", "replace").split())

    def wait_page(self, app, *texts, timeout=30):
        """Waits for the program's page with all `texts` on screen; returns what it read."""
        deadline = time.monotonic() + timeout
        text = ""
        while time.monotonic() < deadline:
            if app.find_colour(BUTTON_RGB) is not None:
                text = self.screen_text(app)
                if all(t in text for t in texts):
                    return text
            time.sleep(0.5)
        self.fail("the page with %r did not show; read: %r" % (texts, text))

    def server_on(self, port, cert=None, key=None):
        server = FixtureServer(cert or self.env.certs["cert"], key or self.env.certs["key"],
                               http_ports=(), https_ports=(port,)).start()
        self.addCleanup(server.stop)
        return server

    def test_no_such_name(self):
        with self.launch(url="https://nirgends.test/") as app:
            self.wait_page(app, "nirgends.test", "nicht gefunden", "versuchen")

    def test_nothing_listening_then_the_server_comes_back_by_itself(self):
        url = "https://admin.kalmora.de:9443/?tag=back"
        with self.launch(url=url) as app:
            self.wait_page(app, "admin.kalmora.de", "nicht erreichbar", "versuchen")
            server = self.server_on(9443)
            # The first pause is 2 s and doubles; the page tries again without being asked.
            try:
                server.wait_report(timeout=40, event="load", tag="back", href=url)
            except AssertionError:
                self.fail("the page did not come back; the server saw %r" % server.requests)
            deadline = time.monotonic() + 10
            while app.find_colour(BUTTON_RGB) is not None and time.monotonic() < deadline:
                time.sleep(0.2)
            self.assertIsNone(app.find_colour(BUTTON_RGB), "the program's page is gone")

    def test_the_button_loads_at_once(self):
        url = "https://admin.kalmora.de:9445/?tag=button"
        with self.launch(url=url) as app:
            self.wait_page(app, "nicht erreichbar", "versuchen")
            # The page's own tries come after 2, 4 and 8 s of pause; the next is 16 s later.
            time.sleep(20)
            server = self.server_on(9445)
            app.click(*app.find_colour(BUTTON_RGB))
            server.wait_report(timeout=10, event="load", tag="button", href=url)
            # Loaded by the button: no try of the page's own went before the page's request.
            self.assertEqual(len(server.page_requests()), 1, server.page_requests())

    def test_untrusted_certificate_is_never_bypassed(self):
        pki = os.path.join(self.env.workdir, "untrusted")
        os.makedirs(pki, exist_ok=True)
        cert, key = os.path.join(pki, "cert.pem"), os.path.join(pki, "key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-subj", "/CN=admin.kalmora.de", "-addext",
                        "subjectAltName=DNS:admin.kalmora.de", "-keyout", key, "-out", cert],
                       check=True, capture_output=True)
        server = self.server_on(9444, cert, key)
        with self.launch(url="https://admin.kalmora.de:9444/?tag=tls") as app:
            self.wait_page(app, "Zertifikat", "admin.kalmora.de", "versuchen")
            time.sleep(3)  # the page's first try again goes by
            self.assertTrue(server.tls_handshakes(), "the engine did reach the server")
            self.assertEqual(server.requests, [], "no request went over the untrusted connection")


if __name__ == "__main__":
    main()
