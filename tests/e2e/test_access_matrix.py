#!/usr/bin/env python3
"""The access matrix: every granted facility command and a sample of withheld ones, called
from the hosted origin and from pages that the grants do not cover. All calls of one origin
run in one page load and come back in one report.

The local content (localapp://host) runs no page script of its own, so "Local" admission is
covered by the policy's unit tests (tests/policy/admission_test.cpp), not here."""

import json
import sys

sys.dont_write_bytecode = True
from harness.testcase import E2ETestCase, main  # noqa: E402

HOSTED = "https://admin.kalmora.de"
APP_ID = "de.vantor.kalmora.admin"

# (command, JavaScript expression for the arguments). `ctx` holds resource ids the hosted
# page made before the table runs (placeholders elsewhere, where making them is refused).
GRANTED = [
    # app (8)
    ("app.bundle_type", "{}"), ("app.identifier", "{}"), ("app.name", "{}"),
    ("app.register_listener", "{event: 'matrix', handler: 1}"),
    ("app.remove_listener", "{event: 'matrix', handler: 1}"),
    ("app.supports_multiple_windows", "{}"), ("app.runtime_version", "{}"), ("app.version", "{}"),
    # event (4)
    ("event.emit", "{event: 'matrix', payload: null}"),
    ("event.emit_to", "{target: 'main', event: 'matrix', payload: null}"),
    ("event.listen", "{event: 'matrix', target: null, handler: 1}"),
    ("event.unlisten", "{event: 'matrix', eventId: 999}"),
    # image (5)
    ("image.from_bytes", "{bytes: [1, 2, 3]}"), ("image.from_path", "{path: '/tmp/x.png'}"),
    ("image.new", "{rgba: [1, 2, 3, 4, 5, 6, 7, 8], width: 2, height: 1}"),
    ("image.rgba", "{rid: ctx.img}"), ("image.size", "{rid: ctx.img}"),
    # menu (22)
    ("menu.new", "{kind: 'item', id: 'extra', text: 'Extra'}"),
    ("menu.create_default", "{}"),
    ("menu.append", "{rid: ctx.menu, items: [ctx.item]}"),
    ("menu.prepend", "{rid: ctx.menu, items: [ctx.check]}"),
    ("menu.insert", "{rid: ctx.menu, items: [ctx.sub], position: 1}"),
    ("menu.items", "{rid: ctx.menu}"),
    ("menu.get", "{rid: ctx.menu, id: 'it'}"),
    ("menu.remove", "{rid: ctx.menu, item: ctx.sub}"),
    ("menu.remove_at", "{rid: ctx.menu, position: 5}"),
    ("menu.text", "{rid: ctx.item}"),
    ("menu.set_text", "{rid: ctx.item, text: 'Renamed'}"),
    ("menu.is_enabled", "{rid: ctx.item}"),
    ("menu.set_enabled", "{rid: ctx.item, enabled: false}"),
    ("menu.is_checked", "{rid: ctx.check}"),
    ("menu.set_checked", "{rid: ctx.check, checked: true}"),
    ("menu.set_accelerator", "{rid: ctx.item, accelerator: 'CmdOrCtrl+Shift+K'}"),
    ("menu.set_icon", "{rid: ctx.item, icon: ctx.img}"),
    ("menu.popup", "{rid: ctx.menu, at: {x: 10, y: 10}}"),
    ("menu.set_as_app_menu", "{rid: ctx.menu}"),
    ("menu.set_as_window_menu", "{rid: ctx.menu}"),
    ("menu.set_as_help_menu_for_nsapp", "{rid: ctx.menu}"),
    ("menu.set_as_windows_menu_for_nsapp", "{rid: ctx.menu}"),
    # notification (16)
    ("notification.batch", "{}"), ("notification.cancel", "{}"),
    ("notification.check_permissions", "{}"), ("notification.create_channel", "{}"),
    ("notification.delete_channel", "{}"), ("notification.get_active", "{}"),
    ("notification.get_pending", "{}"), ("notification.is_permission_granted", "{}"),
    ("notification.list_channels", "{}"),
    ("notification.notify", "{options: {title: 'matrix', body: 'b'}, title: 'matrix', body: 'b'}"),
    ("notification.permission_state", "{}"), ("notification.register_action_types", "{}"),
    ("notification.register_listener", "{}"), ("notification.remove_active", "{}"),
    ("notification.request_permission", "{}"), ("notification.show", "{}"),
    # opener (2)
    ("opener.open_url", "{url: 'mailto:matrix@example.org'}"),
    ("opener.reveal_item_in_dir", "{path: '/nonexistent/matrix'}"),
    # path (8)
    ("path.basename", "{path: '/a/b.txt'}"), ("path.dirname", "{path: '/a/b.txt'}"),
    ("path.extname", "{path: '/a/b.tar.gz'}"), ("path.is_absolute", "{path: 'a/b'}"),
    ("path.join", "{paths: ['a', 'b', '../c']}"), ("path.normalize", "{path: '/a//b/./c/..'}"),
    ("path.resolve", "{paths: ['/x', 'y', '..', 'z']}"),
    ("path.resolve_directory", "{directory: 'AppData', path: 'sub'}"),
    # resources (1): closes a resource made only for it
    ("resources.close", "{rid: ctx.spare}"),
    # tray (12)
    ("tray.get_by_id", "{}"), ("tray.new", "{}"), ("tray.remove_by_id", "{}"), ("tray.set_icon", "{}"),
    ("tray.set_icon_as_template", "{}"), ("tray.set_icon_with_as_template", "{}"),
    ("tray.set_menu", "{}"), ("tray.set_show_menu_on_left_click", "{}"),
    ("tray.set_temp_dir_path", "{}"), ("tray.set_title", "{}"), ("tray.set_tooltip", "{}"),
    ("tray.set_visible", "{}"),
    # webview (4)
    ("webview.get_all_webviews", "{}"), ("webview.webview_position", "{}"),
    ("webview.webview_size", "{}"), ("webview.internal_toggle_devtools", "{}"),
    # window (28)
    ("window.activity_name", "{}"), ("window.available_monitors", "{}"),
    ("window.current_monitor", "{}"), ("window.cursor_position", "{}"),
    ("window.get_all_windows", "{}"), ("window.inner_position", "{}"), ("window.inner_size", "{}"),
    ("window.internal_toggle_maximize", "{label: 'nosuchwindow'}"),
    ("window.is_always_on_top", "{}"), ("window.is_closable", "{}"), ("window.is_decorated", "{}"),
    ("window.is_enabled", "{}"), ("window.is_focused", "{}"), ("window.is_fullscreen", "{}"),
    ("window.is_maximizable", "{}"), ("window.is_maximized", "{}"), ("window.is_minimizable", "{}"),
    ("window.is_minimized", "{}"), ("window.is_resizable", "{}"), ("window.is_visible", "{}"),
    ("window.monitor_from_point", "{x: 5, y: 5}"), ("window.outer_position", "{}"),
    ("window.outer_size", "{}"), ("window.primary_monitor", "{}"), ("window.scale_factor", "{}"),
    ("window.scene_identifier", "{}"), ("window.theme", "{}"), ("window.title", "{}"),
]

WITHHELD = [
    "window.set_title", "window.close", "window.create", "window.set_size", "window.maximize",
    "window.start_dragging", "opener.open_path", "webview.create", "webview.close",
    "webview.set_zoom", "app.set_theme", "app.app_hide", "app.default_window_icon",
    "app.set_dock_visibility", "resources.open", "nosuch.command", "window.nosuch",
]

NOTIFICATION_CARRIED = {"notify", "request_permission", "is_permission_granted"}

ORIGINS_REFUSED = [
    ("http", "http://admin.kalmora.de/?tag=m-http", "m-http"),
    ("port 8443", "https://admin.kalmora.de:8443/?tag=m-port", "m-port"),
    ("subdomain", "https://sub.admin.kalmora.de/?tag=m-sub", "m-sub"),
    ("other origin", "https://foreign.test/?tag=m-other", "m-other"),
]

BATCH = """
  const invoke = window.__HOST__.core.invoke;
  async function call(name, args) {
    try { return {ok: true, value: await invoke(name, args)}; }
    catch (e) { return {ok: false, error: (e && e.message !== undefined) ? String(e.message) : String(e)}; }
  }
  const ctx = {img: 1, menu: 2, item: 3, check: 4, sub: 5, spare: 6};
  async function make(name, args, key) {
    const r = await call(name, args);
    if (r.ok) ctx[key] = (typeof r.value === 'object' && r.value !== null) ? r.value.rid : r.value;
  }
  await make('image.new', {rgba: [9, 8, 7, 255], width: 1, height: 1}, 'img');
  await make('menu.new', {kind: 'menu', id: 'top'}, 'menu');
  await make('menu.new', {kind: 'item', id: 'it', text: 'Item'}, 'item');
  await make('menu.new', {kind: 'check', id: 'ck', text: 'Check'}, 'check');
  await make('menu.new', {kind: 'submenu', id: 'sb', text: 'Sub'}, 'sub');
  await make('image.new', {rgba: [0, 0, 0, 0], width: 1, height: 1}, 'spare');
  const table = %s;
  const out = {};
  for (const [name, argsFn] of table) out[name] = await call(name, argsFn());
  out['after:menu.text'] = await call('menu.text', {rid: ctx.item});
  out['after:menu.is_checked'] = await call('menu.is_checked', {rid: ctx.check});
  out['after:menu.items'] = await call('menu.items', {rid: ctx.menu});
  out['after:image.size'] = await call('image.size', {rid: ctx.spare});
  out['after:resources.close'] = await call('resources.close', {rid: ctx.spare});
  out['after:image.rgba'] = await call('image.rgba', {rid: ctx.img});
  out['after:image.new bad'] = await call('image.new', {rgba: [1, 2, 3], width: 1, height: 1});
  out['after:menu.append self'] = await call('menu.append', {rid: ctx.sub, items: [ctx.sub]});
  out['after:menu.new bad kind'] = await call('menu.new', {kind: 'wheel'});
  out['after:menu.set_accelerator key with modifiers'] =
      await call('menu.set_accelerator', {rid: ctx.item, accelerator: 'Ctrl+<Alt>K'});
  out['after:menu.new modifiers without plus'] = await call('menu.new', {kind: 'item', accelerator: '<Super>q'});
  out['after:menu.text unknown'] = await call('menu.text', {rid: 4000000000});
  out['ctx'] = {ok: true, value: ctx};
  return out;
"""


def table_js(commands):
    rows = ["[%s, () => (%s)]" % (json.dumps(name), args) for name, args in commands]
    return "[\n" + ",\n".join(rows) + "\n]"


def acl(name):
    return "Command %s not allowed by ACL" % name


class AccessMatrix(E2ETestCase):
    def run_batch(self, url, tag):
        mark = self.server.mark()
        with self.launch(url=url):
            self.server.wait_report(since=mark, tag=tag, event="load")
            calls = GRANTED + [(name, "{}") for name in WITHHELD]
            out = self.server.run(tag, BATCH % table_js(calls), timeout=90.0)
        self.assertNotIn("error", out, "page script failed: %r" % out.get("error"))
        return out["value"]

    def test_hosted_origin(self):
        got = self.run_batch(HOSTED + "/any/path?tag=m-hosted#frag", "m-hosted")
        self.assertEqual(len(GRANTED), 110)

        # No granted call is refused by the policy; the three partly carried groups answer
        # with their own errors.
        for name, _ in GRANTED:
            facility, command = name.split(".", 1)
            answer = got[name]
            with self.subTest(name):
                if answer["ok"]:
                    continue
                self.assertNotIn("not allowed by ACL", answer["error"])
        for name, _ in GRANTED:
            facility, command = name.split(".", 1)
            with self.subTest(name):
                if facility == "tray":
                    self.assertEqual(got[name], {"ok": False, "error": "plugin tray not found"})
                elif facility == "notification" and command not in NOTIFICATION_CARRIED:
                    self.assertEqual(got[name], {"ok": False, "error": "Command %s not found" % command})
        for name in WITHHELD:
            with self.subTest(name):
                self.assertEqual(got[name], {"ok": False, "error": acl(name)})

        def value(name):
            self.assertTrue(got[name]["ok"], "%s failed: %r" % (name, got[name]))
            return got[name]["value"]

        def error(name):
            self.assertFalse(got[name]["ok"], "%s answered %r" % (name, got[name]))
            return got[name]["error"]

        ctx = value("ctx")
        # Answers with real content.
        self.assertEqual(value("notification.request_permission"), "granted")
        self.assertIs(value("notification.is_permission_granted"), True)
        self.assertEqual(value("app.identifier"), APP_ID)
        self.assertEqual(value("window.title"), "Kalmora Admin")
        self.assertEqual(value("window.get_all_windows"), ["main"])
        self.assertEqual(value("webview.get_all_webviews"), [{"label": "main", "windowLabel": "main"}])
        self.assertEqual(value("window.scale_factor"), 1)
        self.assertIs(value("window.is_visible"), True)
        self.assertIs(value("window.is_resizable"), True)
        self.assertIn(value("window.theme"), ("light", "dark"))
        monitors = value("window.available_monitors")
        self.assertEqual(len(monitors), 1)
        self.assertEqual(monitors[0]["size"], {"width": 1920, "height": 1080})
        self.assertEqual(value("window.monitor_from_point")["position"], {"x": 0, "y": 0})
        self.assertEqual(value("window.primary_monitor")["size"], {"width": 1920, "height": 1080})
        cursor = value("window.cursor_position")
        self.assertTrue(0 <= cursor["x"] < 1920 and 0 <= cursor["y"] < 1080, cursor)
        self.assertIn("mobile platforms", error("window.activity_name"))
        self.assertIn("mobile platforms", error("window.scene_identifier"))
        self.assertEqual(error("window.internal_toggle_maximize"), 'window "nosuchwindow" not found')
        # The table runs in order: the menu group installed a menu bar before the web view
        # group ran, so the web view sits below it and fills the rest of the window.
        self.assertEqual(value("window.inner_size"), {"width": 1280, "height": 800})
        position, size = value("webview.webview_position"), value("webview.webview_size")
        self.assertEqual(position["x"], 0)
        self.assertGreater(position["y"], 0)
        self.assertEqual(size["width"], 1280)
        self.assertEqual(position["y"] + size["height"], 800)

        self.assertEqual(value("path.basename"), "b.txt")
        self.assertEqual(value("path.dirname"), "/a")
        self.assertEqual(value("path.extname"), ".gz")
        self.assertIs(value("path.is_absolute"), False)
        self.assertEqual(value("path.join"), "a/c")
        self.assertEqual(value("path.normalize"), "/a/b")
        self.assertEqual(value("path.resolve"), "/x/z")
        self.assertTrue(value("path.resolve_directory").endswith("/" + APP_ID + "/sub"),
                        value("path.resolve_directory"))

        self.assertIn("no image decoder", error("image.from_bytes"))
        self.assertIn("no image decoder", error("image.from_path"))
        self.assertIsInstance(value("image.new"), int)
        self.assertEqual(value("image.size"), {"width": 1, "height": 1})
        self.assertEqual(value("image.rgba"), [9, 8, 7, 255])
        self.assertEqual(error("after:image.new bad"), "image: rgba has 3 bytes, 1x1 RGBA needs 4")

        # resources.close released the spare image, then closing it again fails.
        self.assertIsNone(value("resources.close"))
        self.assertFalse(got["after:image.size"]["ok"])
        self.assertFalse(got["after:resources.close"]["ok"])

        # Menus: the item list after prepend, append, insert and remove; state changes stick.
        self.assertEqual([i["id"] for i in value("after:menu.items")], ["ck", "it"])
        self.assertEqual(value("menu.get"), {"rid": ctx["item"], "id": "it", "kind": "item"})
        self.assertIsNone(value("menu.remove_at"))  # position past the end: nothing removed
        self.assertEqual(value("menu.text"), "Item")
        self.assertEqual(value("after:menu.text"), "Renamed")
        self.assertIs(value("menu.is_enabled"), True)
        self.assertIs(value("menu.is_checked"), False)
        self.assertIs(value("after:menu.is_checked"), True)
        self.assertEqual(error("menu.set_as_help_menu_for_nsapp"),
                         "menu.set_as_help_menu_for_nsapp is not supported on this platform")
        self.assertEqual(error("menu.set_as_windows_menu_for_nsapp"),
                         "menu.set_as_windows_menu_for_nsapp is not supported on this platform")
        self.assertIsNone(value("menu.set_as_window_menu"))
        # Bad input is answered with an error, and the page goes on.
        self.assertTrue(error("after:menu.append self").startswith("menu.append: a menu cannot contain itself"))
        self.assertEqual(error("after:menu.new bad kind"),
                         'menu.new: unknown kind "wheel" (menu, item, check, submenu, separator, predefined)')
        self.assertEqual(error("after:menu.text unknown"), "menu.text: no menu or item 4000000000")
        # An accelerator's key is a key: GTK's "<modifier>" syntax in it is refused.
        self.assertEqual(error("after:menu.set_accelerator key with modifiers"),
                         'menu: invalid accelerator "Ctrl+<Alt>K": "<Alt>K" is not a key')
        self.assertEqual(error("after:menu.new modifiers without plus"),
                         'menu: invalid accelerator "<Super>q": "<Super>q" is not a key')

    def test_other_pages_are_refused_everything(self):
        for what, url, tag in ORIGINS_REFUSED:
            with self.subTest(what):
                got = self.run_batch(url, tag)
                for name, _ in GRANTED:
                    self.assertEqual(got[name], {"ok": False, "error": acl(name)}, name)
                for name in WITHHELD:
                    self.assertEqual(got[name], {"ok": False, "error": acl(name)}, name)

    def test_window_menu_bar_and_clicks(self):
        mark = self.server.mark()
        with self.launch(url=HOSTED + "/?tag=m-bar") as app:
            self.server.wait_report(since=mark, tag="m-bar", event="load")
            out = self.server.run("m-bar", """
              const host = window.__HOST__;
              window.__menuClicks = [];
              const bar = await host.menu.new({kind: 'menu', id: 'bar'},
                                              (e) => window.__menuClicks.push(e));
              const go = await host.menu.new({kind: 'item', id: 'go', text: 'Go somewhere'});
              const check = await host.menu.new({kind: 'check', id: 'flag', text: 'Flag'});
              await host.menu.append({rid: bar.rid, items: [go.rid, check.rid]});
              await host.menu.setAsWindowMenu({rid: bar.rid});
              await new Promise(r => setTimeout(r, 500));
              return {bar: bar, go: go, check: check,
                      pos: await host.webview.position(), size: await host.webview.size(),
                      inner: await host.window.innerSize()};
            """, timeout=30.0)
            self.assertNotIn("error", out)
            v = out["value"]
            # The menu bar takes the top of the window; the web view starts below it.
            self.assertEqual(v["pos"]["x"], 0)
            self.assertGreater(v["pos"]["y"], 0)
            self.assertEqual(v["pos"]["y"] + v["size"]["height"], v["inner"]["height"])

            # A real click on the first item of the bar reaches the menu's page callback.
            # Pressed and held past GTK's menu-bar click timeout, so that the release
            # activates the item rather than only opening the bar.
            x, y, _, _ = app.geometry()
            app._x("xdotool", "mousemove", "--sync", str(x + 12), str(y + v["pos"]["y"] // 2),
                   "mousedown", "1", "sleep", "0.8", "mouseup", "1")
            clicks = self.server.wait_for(lambda s: (lambda r: r.get("value"))(
                s.run("m-bar", "return window.__menuClicks.length ? window.__menuClicks : null;")),
                timeout=20.0, what="a menu click in the page")
            self.assertEqual(clicks, [{"event": "menu-event", "id": "go",
                                       "payload": {"id": "go", "rid": v["go"]["rid"]}}])


if __name__ == "__main__":
    main()
