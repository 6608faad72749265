#!/usr/bin/env python3
"""notify_desktop when the desktop's notification daemon is missing or never answers: the call
still resolves null and the page keeps answering.

Each case runs the program on a session bus of its own, made from a configuration without
service folders, so nothing can be started on demand for org.freedesktop.Notifications (the
shared test bus would start dunst). The daemon that never answers is a small GDBus program
built here from the C source below; it logs each call it gets and keeps it pending forever,
the program's question for its capabilities as well as the notifications.
A bus monitor records the program's Notify calls, so neither case can pass without the
program having sent one."""

import os
import shutil
import subprocess
import sys
import time

sys.dont_write_bytecode = True
from harness.testcase import E2ETestCase, main  # noqa: E402

HOSTED = "https://admin.kalmora.de"
NAME = "org.freedesktop.Notifications"

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%s</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""

# Owns the notification daemon's name and takes every call without ever answering it.
HUNG_DAEMON_C = r"""
#include <gio/gio.h>
#include <stdio.h>

static const char *xml =
  "<node><interface name='org.freedesktop.Notifications'>"
  "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
  "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
  "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
  "<arg type='u' direction='out'/></method>"
  "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
  "<method name='GetServerInformation'><arg type='s' direction='out'/><arg type='s' direction='out'/>"
  "<arg type='s' direction='out'/><arg type='s' direction='out'/></method>"
  "</interface></node>";
static const char *log_path;
static GPtrArray *pending;

static void on_call(GDBusConnection *c, const gchar *sender, const gchar *path, const gchar *iface,
                    const gchar *method, GVariant *params, GDBusMethodInvocation *inv, gpointer data) {
  (void)c; (void)sender; (void)path; (void)iface; (void)data;
  gchar *args = g_variant_print(params, FALSE);
  FILE *f = fopen(log_path, "a");
  if (f) { fprintf(f, "%s %s\n", method, args); fclose(f); }
  g_free(args);
  g_ptr_array_add(pending, g_object_ref(inv));  /* never answered */
}

static const GDBusInterfaceVTable vtable = { on_call, NULL, NULL, { 0 } };

static void on_bus(GDBusConnection *c, const gchar *name, gpointer data) {
  (void)name;
  GDBusNodeInfo *info = g_dbus_node_info_new_for_xml(xml, NULL);
  g_dbus_connection_register_object(c, "/org/freedesktop/Notifications", info->interfaces[0],
                                    &vtable, data, NULL, NULL);
}

static void on_lost(GDBusConnection *c, const gchar *name, gpointer data) {
  (void)c; (void)name; g_main_loop_quit(data);
}

int main(int argc, char **argv) {
  if (argc != 2) return 2;
  log_path = argv[1];
  pending = g_ptr_array_new();
  GMainLoop *loop = g_main_loop_new(NULL, FALSE);
  g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
                 on_bus, NULL, on_lost, loop, NULL);
  g_main_loop_run(loop);
  return 1;
}
"""

CALL = """
  try {
    return {ok: true, value: await window.__HOST__.core.invoke('notify_desktop', %s)};
  } catch (e) {
    return {ok: false, error: String(e && e.message !== undefined ? e.message : e)};
  }
"""


def _stop(proc):
    if proc is None or proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def _read(path):
    try:
        with open(path) as f:
            return f.read()
    except FileNotFoundError:
        return ""


class PrivateBus:
    """A session bus that can start no services, plus a monitor logging Notify calls."""

    def __init__(self, workdir, env):
        self.dir = workdir
        os.makedirs(workdir, exist_ok=True)
        config = os.path.join(workdir, "bus.conf")
        with open(config, "w") as f:
            f.write(BUS_CONFIG % workdir)
        with open(os.path.join(workdir, "bus.log"), "w") as log:
            self.proc = subprocess.Popen(["dbus-daemon", "--config-file=" + config, "--nofork",
                                          "--print-address=1"],
                                         stdout=subprocess.PIPE, stderr=log, text=True)
        self.address = self.proc.stdout.readline().strip()
        self.proc.stdout.close()
        if not self.address:
            raise RuntimeError("private bus did not start (see %s/bus.log)" % workdir)
        self.env = dict(env, DBUS_SESSION_BUS_ADDRESS=self.address)
        self.monitor_log = os.path.join(workdir, "monitor.log")
        with open(self.monitor_log, "w") as out:
            self.monitor = subprocess.Popen(
                ["dbus-monitor", "--address", self.address,
                 "type='method_call',interface='org.freedesktop.Notifications',member='Notify'"],
                stdout=out, stderr=subprocess.STDOUT)
        # The bus takes the monitor's name away once it has become a monitor.
        self.wait(lambda: "member=NameLost" in _read(self.monitor_log), "the bus monitor")
        self.daemon = None

    @staticmethod
    def wait(predicate, what, timeout=20.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if predicate():
                return
            time.sleep(0.1)
        raise AssertionError("timed out waiting for " + what)

    def name_owned(self):
        r = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                            "--object-path", "/org/freedesktop/DBus",
                            "--method", "org.freedesktop.DBus.NameHasOwner", NAME],
                           env=self.env, capture_output=True, text=True, check=True)
        return "true" in r.stdout

    def activatable(self):
        r = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                            "--object-path", "/org/freedesktop/DBus",
                            "--method", "org.freedesktop.DBus.ListActivatableNames"],
                           env=self.env, capture_output=True, text=True, check=True)
        return r.stdout

    def start_hung_daemon(self, binary):
        self.daemon_log = os.path.join(self.dir, "daemon-calls.log")
        with open(os.path.join(self.dir, "daemon.stderr"), "w") as err:
            self.daemon = subprocess.Popen([binary, self.daemon_log], env=self.env,
                                           stdout=subprocess.DEVNULL, stderr=err)
        self.wait(self.name_owned, "the hung daemon to own " + NAME)

    def notify_calls_seen(self):
        return _read(self.monitor_log).count("member=Notify")

    def stop(self):
        for p in (self.daemon, self.monitor, self.proc):
            _stop(p)


class NotifyWithoutAWorkingDaemon(E2ETestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.daemon_binary = None
        cc = shutil.which("cc") or shutil.which("gcc")
        if cc is None or shutil.which("pkg-config") is None:
            return
        src = os.path.join(cls.env.workdir, "hung_notify_daemon.c")
        with open(src, "w") as f:
            f.write(HUNG_DAEMON_C)
        flags = subprocess.run(["pkg-config", "--cflags", "--libs", "gio-2.0"], capture_output=True, text=True)
        if flags.returncode != 0:
            return
        out = os.path.join(cls.env.workdir, "hung_notify_daemon")
        subprocess.run([cc, "-o", out, src] + flags.stdout.split(), check=True)
        cls.daemon_binary = out

    def setUp(self):
        for tool in ("dbus-daemon", "dbus-monitor", "gdbus"):
            if shutil.which(tool) is None:
                self.skipTest("no %s on this machine" % tool)

    def private_bus(self, name):
        bus = PrivateBus(os.path.join(self.env.workdir, "bus-" + name), self.env.base_env())
        self.addCleanup(bus.stop)
        return bus

    def run_in_page(self, tag, code):
        out = self.server.run(tag, code)
        self.assertNotIn("error", out, "page script failed")
        return out["value"]

    def call_and_check_responsive(self, bus, tag):
        """notify_desktop twice from the hosted page, then a plain page round trip."""
        mark = self.server.mark()
        with self.launch(url=HOSTED + "/?tag=" + tag, extra_env={"DBUS_SESSION_BUS_ADDRESS": bus.address}):
            self.server.wait_report(since=mark, tag=tag, event="load")
            self.assertEqual(self.run_in_page(tag, CALL % "{title: 'a', body: 'b'}"), {"ok": True, "value": None})
            self.assertEqual(self.run_in_page(tag, CALL % "{title: 'c', body: 'd'}"), {"ok": True, "value": None})
            self.assertEqual(self.run_in_page(tag, "return 6 * 7;"), 42)
            self.assertStaysAlive(tag)
            # Both calls really went out on the bus.
            bus.wait(lambda: bus.notify_calls_seen() >= 2, "the program's two Notify calls on the bus")
            self.assertEqual(bus.notify_calls_seen(), 2, _read(bus.monitor_log))

    def test_no_daemon_on_the_bus(self):
        bus = self.private_bus("none")
        self.assertFalse(bus.name_owned())
        self.assertNotIn(NAME, bus.activatable())
        self.call_and_check_responsive(bus, "none")
        self.assertFalse(bus.name_owned(), "nothing took the name during the test")

    def test_daemon_that_never_answers(self):
        if self.daemon_binary is None:
            self.skipTest("no C compiler or gio-2.0 development files to build the hung daemon")
        bus = self.private_bus("hung")
        bus.start_hung_daemon(self.daemon_binary)
        self.call_and_check_responsive(bus, "hung")
        bus.wait(lambda: _read(bus.daemon_log).count("Notify ") >= 2, "the daemon to get both calls")
        # Its capabilities were asked once; the unanswered question held both notifications
        # back until it was given up, then they went out in order, bodies unchanged.
        calls = _read(bus.daemon_log).splitlines()
        self.assertEqual(len(calls), 3, calls)
        self.assertEqual(calls[0], "GetCapabilities ()")
        self.assertIn("'Kalmora Admin'", calls[1])
        self.assertIn("'a', 'b'", calls[1])
        self.assertIn("'c', 'd'", calls[2])
        self.assertIsNone(bus.daemon.poll(), "the daemon is still holding the calls")
        self.assertTrue(bus.name_owned())


if __name__ == "__main__":
    main()
