#!/usr/bin/env python3
"""One instance per user: a second start shows the running window and ends with 0, passing
nothing else on; a running instance that hangs does not hang the second start."""

import os
import signal
import socket
import subprocess
import sys
import time

sys.dont_write_bytecode = True
from harness.program import Program  # noqa: E402
from harness.testcase import E2ETestCase, main  # noqa: E402

HOSTED = "https://admin.kalmora.de/?tag=%s"


class SingleInstance(E2ETestCase):
    def second(self, dirs, tag):
        app = Program(self.env.program, self.env.base_env(), dirs, self.env.workdir,
                      url=HOSTED % tag).start()
        self.addCleanup(app.stop)
        return app

    def viewable(self, app, window):
        out = subprocess.run(["xwininfo", "-id", str(window)],
                             env={"DISPLAY": app.display, "PATH": os.environ["PATH"]},
                             capture_output=True, text=True).stdout
        return "IsViewable" in out

    def test_a_second_start_shows_the_running_window_and_ends(self):
        dirs = self.env.user_dirs()
        mark = self.server.mark()
        with self.launch(url=HOSTED % "one", dirs=dirs) as first:
            self.server.wait_report(since=mark, tag="one", event="load")
            window = first.wait_window()
            # Put away, as a minimised window is: not shown on the screen.
            subprocess.run(["xdotool", "windowunmap", "--sync", str(window)],
                           env={"DISPLAY": first.display, "PATH": os.environ["PATH"]}, check=True)
            self.assertFalse(self.viewable(first, window))

            second = self.second(dirs, "two")
            self.assertEqual(second.wait_exit(30), 0, second.stderr())
            deadline = time.monotonic() + 10
            while not self.viewable(first, window) and time.monotonic() < deadline:
                time.sleep(0.1)
            self.assertTrue(self.viewable(first, window), "the running window is shown again")
            self.assertEqual(first.find_windows(), [window])
            # The second start's address went nowhere: the first instance keeps its page.
            self.assertEqual([r for r in self.server.page_requests(since=mark)
                              if "tag=two" in r["path"]], [])
            self.assertStaysAlive("one")

    def test_peers_that_send_nothing_do_not_keep_a_later_start_out(self):
        dirs = self.env.user_dirs()
        mark = self.server.mark()
        with self.launch(url=HOSTED % "busy", dirs=dirs) as first:
            self.server.wait_report(since=mark, tag="busy", event="load")
            window = first.wait_window()
            path = os.path.join(dirs.runtime, "de.vantor.kalmora.admin.socket")
            silent = []
            for _ in range(4):  # together longer than a later start waits for its answer
                peer = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                peer.connect(path)
                self.addCleanup(peer.close)
                silent.append(peer)
            second = self.second(dirs, "later")
            self.assertEqual(second.wait_exit(30), 0, second.stderr())
            self.assertNotIn("did not answer", second.stderr())
            self.assertEqual(first.find_windows(), [window])
            self.assertEqual([r for r in self.server.page_requests(since=mark)
                              if "tag=later" in r["path"]], [])
            self.assertStaysAlive("busy")

    def test_another_user_folder_is_another_instance(self):
        mark = self.server.mark()
        with self.launch(url=HOSTED % "a"):
            self.server.wait_report(since=mark, tag="a", event="load")
            with self.launch(url=HOSTED % "b"):
                self.server.wait_report(since=mark, tag="b", event="load")

    def test_a_hung_instance_does_not_hang_the_second_start(self):
        dirs = self.env.user_dirs()
        mark = self.server.mark()
        with self.launch(url=HOSTED % "hung", dirs=dirs) as first:
            self.server.wait_report(since=mark, tag="hung", event="load")
            os.kill(first.proc.pid, signal.SIGSTOP)
            try:
                second = self.second(dirs, "own")
                self.server.wait_report(since=mark, tag="own", event="load", timeout=60)
                self.assertTrue(second.running())
                self.assertIn("did not answer", second.stderr())
            finally:
                os.kill(first.proc.pid, signal.SIGCONT)


if __name__ == "__main__":
    main()
