#!/usr/bin/env python3
"""The test desktop itself works: names, trust, fixture server, default handler, notifications.

These run without the program, so a broken harness is told apart from a broken program.
"""

import json
import os
import subprocess

from harness import sandbox
from harness.desktop import MarkupText, OwnNotifications
from harness.testcase import E2ETestCase, main


class Harness(E2ETestCase):
    needs_program = False

    def curl(self, *args, env=None):
        return subprocess.run(["curl", "-sS", "--noproxy", "*", "--max-time", "20"] + list(args),
                              capture_output=True, text=True, env=env)

    def test_every_test_name_is_served_over_trusted_https_and_http(self):
        for host in sandbox.TEST_HOSTS:
            for scheme, port, url in (("https", 443, "https://%s/probe" % host),
                                      ("https", 8443, "https://%s:8443/probe" % host),
                                      ("http", 80, "http://%s/probe" % host),
                                      ("http", 8080, "http://%s:8080/probe" % host)):
                with self.subTest(url=url):
                    # No -k: the system trust store (the bind-mounted bundle) must accept it.
                    r = self.curl(url)
                    self.assertEqual(r.returncode, 0, r.stderr)
                    self.assertIn("fixture page", r.stdout)
                    self.assertTrue(any(q["host"] == host and q["port"] == port and
                                        q["scheme"] == scheme and q["path"] == "/probe"
                                        for q in self.server.page_requests()))

    def test_reports_are_recorded_with_their_origin(self):
        r = self.curl("-X", "POST", "--data", json.dumps({"event": "probe", "n": 7}),
                      "https://x.supabase.co:8443/__report")
        self.assertEqual(r.returncode, 0, r.stderr)
        rep = self.server.wait_report(event="probe", timeout=5)
        self.assertEqual((rep["host"], rep["port"], rep["data"]["n"]), ("x.supabase.co", 8443, 7))

    def test_queued_commands_are_handed_out_once(self):
        self.server.command("t1", "ping", id="a")
        first = self.curl("https://admin.kalmora.de/__cmd?tag=t1")
        second = self.curl("https://admin.kalmora.de/__cmd?tag=t1")
        self.assertEqual(json.loads(first.stdout), {"op": "ping", "id": "a"})
        self.assertEqual(json.loads(second.stdout), {})

    def test_names_outside_the_test_set_do_not_resolve(self):
        r = self.curl("https://unlisted.example/")
        self.assertNotEqual(r.returncode, 0)

    def test_gio_default_handler_is_the_recorder(self):
        dirs = self.env.user_dirs()
        env = self.env.user_env(dirs)
        for url in ("https://foreign.test/a?b=c#d", "http://kalmora.de/", "mailto:a@b.test",
                    "tel:+49301234"):
            with self.subTest(url=url):
                r = subprocess.run(["gio", "open", url], env=env, capture_output=True, text=True)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertTrue(dirs.wait_handled(url), dirs.handled())

    def test_notification_daemon_records_notify_send(self):
        if self.env.notifications.proc is None:
            self.skipTest("dunst is not installed")
        env = self.env.base_env()
        r = subprocess.run(["notify-send", "-a", "harness-probe", "Probe title", "Probe body"],
                           env=env, capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn({"summary": "Probe title", "body": "Probe body", "appname": "harness-probe"},
                      self.env.notifications.history())

    def test_configured_daemon_lays_out_body_markup_as_set(self):
        """dunst from a dunstrc of the test's own: with "markup = full" a body's tags are laid
        out (what the notification tests guard against), with "markup = no" they show."""
        if self.env.notifications.proc is None:
            self.skipTest("dunst is not installed")
        markup_text = MarkupText(self.env.workdir)
        if not markup_text.available:
            self.skipTest("no C compiler or Pango development files")
        body = "<b>bold</b> &amp; <i>it</i>"
        for markup, shown in (("full", "bold & it"), ("no", body)):
            with self.subTest(markup=markup):
                own = OwnNotifications(os.path.join(self.env.workdir, "harness-" + markup),
                                       self.env.base_env(),
                                       '[global]\n    markup = %s\n    format = "%%b"\n' % markup)
                self.addCleanup(own.stop)
                self.assertEqual("body-markup" in own.daemon.capabilities(), markup == "full")
                r = subprocess.run(["notify-send", "Probe", body], env=own.env,
                                   capture_output=True, text=True)
                self.assertEqual(r.returncode, 0, r.stderr)
                history = own.daemon.history(fields=("body", "message"))
                self.assertEqual(len(history), 1)
                self.assertEqual(history[0]["body"], body)
                self.assertEqual(markup_text(history[0]["message"]), shown)
        with self.assertRaises(ValueError):
            markup_text("<i>never closed")


if __name__ == "__main__":
    main()
