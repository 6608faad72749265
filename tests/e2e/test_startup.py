#!/usr/bin/env python3
"""Start-up: which address the window opens, which values of KALMORA_URL are fatal, and that
starting activates no desktop service."""

import signal
import subprocess
import sys
import time
import urllib.parse

sys.dont_write_bytecode = True
from harness.desktop import SessionBus  # noqa: E402
from harness.testcase import E2ETestCase, main  # noqa: E402

DEFAULT = "https://admin.kalmora.de/"
PREFIX = "ungueltige App-URL: "


class DefaultAddress(E2ETestCase):
    def test_unset_opens_the_compiled_in_default(self):
        mark = self.server.mark()
        with self.launch():
            rep = self.server.wait_report(since=mark, event="load", href=DEFAULT)
            self.assertEqual((rep["host"], rep["port"], rep["scheme"]),
                             ("admin.kalmora.de", 443, "https"))
            seen = [(r["host"], r["port"], r["path"]) for r in self.server.page_requests(since=mark)]
            self.assertEqual(seen[0], ("admin.kalmora.de", 443, "/"))

    def test_value_that_is_not_utf8_falls_back_to_the_default_silently(self):
        mark = self.server.mark()
        with self.launch(url=b"\xff\xfe") as app:
            self.server.wait_report(since=mark, event="load", href=DEFAULT)
            self.assertNotIn("ungueltige", app.stderr())


class InvalidAddress(E2ETestCase):
    CASES = [
        ("empty", ""),
        ("relative path", "admin/index.html"),
        ("blanks only", "   "),
        ("bad port", "https://admin.kalmora.de:99999/"),
        ("forbidden host code point", "https://adm in.kalmora.de/"),
        ("no host after special scheme", "https://"),
    ]

    def test_is_fatal_with_the_message_and_sigabrt_and_no_window(self):
        for name, value in self.CASES:
            with self.subTest(name, value=value):
                mark = self.server.mark()
                with self.launch(url=value, wait_window=False) as app:
                    rc = app.wait_exit(30)
                    self.assertEqual(rc, -signal.SIGABRT,
                                     "exit status %r, stderr %r" % (rc, app.stderr()))
                    err = app.stderr()
                    self.assertTrue(err.startswith(PREFIX), err)
                    cause = err[len(PREFIX):].splitlines()[0].strip() if err[len(PREFIX):] else ""
                    self.assertTrue(cause, "no cause after the message: %r" % err)
                    self.assertEqual(app.find_windows(), [])
                    # It really used no fallback address: nothing was loaded.
                    self.assertEqual(self.server.page_requests(since=mark), [])


class AcceptedForms(E2ETestCase):
    """Values the URL parser accepts load in their normalized form."""
    CASES = [
        # value, the address the page reports, (port, scheme) the server saw
        ("  HTTPS://ADMIN.KALMORA.DE:443/start?tag=upper  ",
         "https://admin.kalmora.de/start?tag=upper", (443, "https")),
        ("\thttps://admin.kalmora.de/lead?tag=lead\n",
         "https://admin.kalmora.de/lead?tag=lead", (443, "https")),
        ("https://admin.kal\tmora.de/tab?tag=tab",
         "https://admin.kalmora.de/tab?tag=tab", (443, "https")),
        ("http://Admin.Kalmora.DE:80/plain?tag=http",
         "http://admin.kalmora.de/plain?tag=http", (80, "http")),
        ("https://admin.kalmora.de:8443/other?tag=port",
         "https://admin.kalmora.de:8443/other?tag=port", (8443, "https")),
        ("https://admin.kalmora.de/../dots/./x?tag=dots",
         "https://admin.kalmora.de/dots/x?tag=dots", (443, "https")),
    ]

    def test_loads_normalized_and_keeps_the_lower_case_host_allowed(self):
        for value, href, where in self.CASES:
            with self.subTest(value=value):
                tag = urllib.parse.parse_qs(urllib.parse.urlsplit(href).query)["tag"][0]
                mark = self.server.mark()
                with self.launch(url=value) as app:
                    rep = self.server.wait_report(since=mark, event="load", tag=tag)
                    self.assertEqual(rep["data"]["href"], href)
                    self.assertEqual((rep["port"], rep["scheme"]), where)
                    # The allowed host is the lower-case host without its port: another
                    # port of the same host stays in the window.
                    nxt = "https://admin.kalmora.de:8443/next?tag=%s-next" % tag
                    self.server.command(tag, "go", url=nxt)
                    self.server.wait_report(since=mark, event="load", href=nxt)
                    self.assertEqual(app.user_dirs.handled(), [])


class OverrideMovesTheAllowedHost(E2ETestCase):
    def test_other_host_is_allowed_and_the_default_host_is_not(self):
        mark = self.server.mark()
        with self.launch(url="https://foreign.test/start?tag=ov") as app:
            self.server.wait_report(since=mark, event="load", tag="ov",
                                    href="https://foreign.test/start?tag=ov")
            stays = "http://foreign.test/second?tag=ov2"
            self.server.command("ov", "go", url=stays)
            self.server.wait_report(since=mark, event="load", href=stays)
            away = "https://admin.kalmora.de/elsewhere"
            self.server.command("ov2", "go", url=away)
            self.assertTrue(app.user_dirs.wait_handled(away), app.user_dirs.handled())
            self.assertStaysAlive("ov2")
            self.assertEqual(self.server.page_requests(host="admin.kalmora.de", since=mark), [])

    def test_address_without_host_allows_only_the_service_domains(self):
        # A data: address has no host, so the allowed host is empty. Its script tries the
        # default host first (must go to the default browser), then a backend project host
        # (must stay).
        away = "https://admin.kalmora.de/from-data"
        stays = "https://x.supabase.co/from-data?tag=nohost"
        script = ("location.href='%s';setTimeout(function(){location.href='%s'},1500)"
                  % (away, stays))
        mark = self.server.mark()
        with self.launch(url="data:text/html,<title>nohost</title><script>%s</script>" % script) as app:
            self.assertTrue(app.user_dirs.wait_handled(away), app.user_dirs.handled())
            self.server.wait_report(since=mark, event="load", href=stays)
            self.assertEqual(self.server.page_requests(host="admin.kalmora.de", since=mark), [])


class QuietSessionBus(E2ETestCase):
    """A session's first start: the desktop portal is not running yet and the bus would start
    it on demand. Starting the program and loading its page must not start it (that costs a
    fresh session up to a second before the first request)."""

    PORTALS = ("org.freedesktop.portal.Desktop", "org.freedesktop.portal.Documents")

    def test_start_and_first_load_activate_no_portal(self):
        bus = SessionBus(self.env.workdir, record=self.PORTALS)
        try:
            mark = self.server.mark()
            env = {"DBUS_SESSION_BUS_ADDRESS": bus.address}
            with self.launch(url="https://admin.kalmora.de/?tag=quiet", extra_env=env):
                self.server.wait_report(since=mark, event="load", tag="quiet")
                time.sleep(1.0)  # a late activation from the start-up would land here
                self.assertEqual(bus.activated(), [])
            # The recorder notices an activation: a message for the portal starts the stand-in.
            subprocess.run(["dbus-send", "--session", "--dest=org.freedesktop.portal.Desktop",
                            "/org/freedesktop/portal/desktop", "org.freedesktop.DBus.Peer.Ping"],
                           env={"DBUS_SESSION_BUS_ADDRESS": bus.address, "PATH": "/usr/bin:/bin"},
                           capture_output=True, timeout=30)
            deadline = time.monotonic() + 20
            while not bus.activated() and time.monotonic() < deadline:
                time.sleep(0.05)
            self.assertEqual(bus.activated(), ["org.freedesktop.portal.Desktop"])
        finally:
            bus.stop()


if __name__ == "__main__":
    main()
