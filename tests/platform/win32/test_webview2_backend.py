"""The Windows backend's glue with WebView2, end to end under Wine, against the test double.

Wine cannot run the WebView2 runtime, so kalmora-admin.exe runs beside the test double's
WebView2Loader.dll (webview2_double/, README.md): a scenario file tells the double what the
"browser" does (navigation starts and redirects, web messages with their source address,
resource requests, new-window requests), and the double's log shows what the program did in
answer (Navigate, Cancel, document scripts, answers posted back, resource responses, bounds).
Each test proves its point from that log, from the recording default browser (for addresses
the program hands off) and, for the window, from X as well.
"""

import base64
import json
import os
import shutil
import subprocess
import tempfile
import time
import unittest

import wine_desktop
from wine_desktop import WineDesktop, windows_path

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", "..", ".."))

HOSTED = "https://admin.kalmora.de/"
LOCAL = "localapp://host/"
# Addresses that look like the local origin and are not: another host of the scheme, and the
# web addresses of the name localapp.host (a name in a public top-level domain).
OTHER_LOCAL_HOST = "localapp://evil/"
WEB_LOOK_ALIKES = ["https://localapp.host/", "http://localapp.host/", "https://localapp.host:8443/"]
# The registration of the local origin's scheme the environment must be created with.
LOCAL_SCHEME = {"name": "localapp", "treat_as_secure": True, "has_authority_component": True,
                "allowed_origins": ["localapp://host"]}
# Where a resource request can come from (the double's resource_request steps).
REQUEST_SOURCES = ["main_frame", "same_origin_frame", "cross_origin_frame", "dedicated_worker",
                   "shared_worker", "service_worker", "fetch"]

# The document-start scripts in the order the page must find them: the bridge's two, the
# notification and opener facilities' page scripts, the host page API's three modules, and
# the program's notification shim last.
DOCUMENT_SCRIPTS = [
    "host/platform/win32/webview2_transport.js",
    "host/scripts/bridge.js",
    "host/scripts/notification.js",
    "host/scripts/opener.js",
    "host/scripts/api_core.js",
    "host/scripts/api_notification.js",
    "host/scripts/api_opener.js",
    "src/notify_shim.js",
]

WAIT = 120.0  # a guard against a hung run, not a speed requirement

# The settings every web view gets explicitly, and the settings interface each is on.
EXPLICIT_SETTINGS = {
    "IsZoomControlEnabled": True,
    "AreBrowserAcceleratorKeysEnabled": True,
    "IsGeneralAutofillEnabled": False,
    "IsPasswordAutosaveEnabled": False,
    "IsSwipeNavigationEnabled": False,
}
SETTING_INTERFACE = {
    "IsZoomControlEnabled": "ICoreWebView2Settings",
    "AreBrowserAcceleratorKeysEnabled": "ICoreWebView2Settings3",
    "IsGeneralAutofillEnabled": "ICoreWebView2Settings4",
    "IsPasswordAutosaveEnabled": "ICoreWebView2Settings4",
    "IsSwipeNavigationEnabled": "ICoreWebView2Settings6",
}
SEM_FAILCRITICALERRORS = 0x0001


class Run:
    """kalmora-admin.exe beside the double, on a throwaway Wine desktop, with one scenario."""

    def __init__(self, test, scenario, url=None, screen=None, before_start=None, after_stop=None):
        self.desktop = WineDesktop(screen=screen)
        self.after_stop = after_stop
        self.closed = False
        test.addCleanup(self.close)
        self.log_path = os.path.join(self.desktop.root, "wv2.log")
        scenario_path = os.path.join(self.desktop.root, "scenario.json")
        with open(scenario_path, "w", encoding="utf-8") as f:
            json.dump(scenario, f)
        self.desktop.env["KALMORA_WV2_SCENARIO"] = windows_path(scenario_path)
        self.desktop.env["KALMORA_WV2_LOG"] = windows_path(self.log_path)
        if url is not None:
            self.desktop.env["KALMORA_URL"] = url
        if before_start is not None:
            before_start(self.desktop)
        self.stderr = os.path.join(self.desktop.root, "stderr.txt")
        self.program = self.desktop.start(wine_desktop.ARGS.program, stderr_path=self.stderr)

    def close(self):
        if self.closed:
            return
        self.closed = True
        if self.program.poll() is None:
            self.program.kill()
            self.program.wait()
        try:
            if self.after_stop is not None:
                self.after_stop(self.desktop)
        finally:
            self.desktop.close()

    def log(self, act=None):
        lines = []
        try:
            with open(self.log_path, encoding="utf-8") as f:
                for line in f:
                    if line.endswith("\n"):
                        lines.append(json.loads(line))
        except FileNotFoundError:
            pass
        return [entry for entry in lines if act is None or entry["act"] == act]

    def wait_for(self, done, what):
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            if done():
                return
            if self.program.poll() is not None:
                break
            time.sleep(0.2)
        if done():
            return
        raise AssertionError("%s did not happen (program %s); stderr: %s; log: %s" % (
            what, "running" if self.program.poll() is None else
            "ended with %d" % self.program.returncode, self.stderr_text(), self.log()))

    def wait_steps_done(self):
        self.wait_for(lambda: self.log("steps_done"), "the end of the scenario")

    def stderr_text(self):
        try:
            with open(self.stderr, encoding="utf-8", errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def answers(self):
        """The answers posted back to the page, parsed, in the order posted."""
        return [answer for _, answer in self.posted()]

    def posted(self):
        """The answers posted back, as (token, parsed answer text), in the order posted."""
        out = []
        for entry in self.log("post_web_message"):
            token, _, text = entry["text"].partition("\n")
            out.append((token, json.loads(text)))
        return out


def navigation_steps(addresses):
    return [{"act": "navigation", "uri": address} for address in addresses]


class StartUp(unittest.TestCase):
    def test_web_view_in_the_main_window_on_the_application_address(self):
        # The address is taken as the URL parser serializes it: scheme and host lower case, the
        # default port dropped.
        run = Run(self, {"steps": [{"act": "close_window"}]},
                  url="HTTPS://Admin.Kalmora.DE:443/start?x=1")
        self.assertEqual(run.program.wait(timeout=WAIT), 0, run.stderr_text())
        log = run.log()

        requested = run.log("environment_requested")
        self.assertEqual(len(requested), 1, log)
        self.assertTrue(requested[0]["user_data_folder"].endswith("\\de.vantor.kalmora.admin"),
                        requested[0])
        self.assertIsNone(requested[0]["browser_folder"])
        self.assertTrue(requested[0]["options"])

        created = run.log("controller_created")
        self.assertEqual(len(created), 1, log)
        self.assertTrue(created[0]["parent_is_top_level"], created[0])
        self.assertEqual(created[0]["window_title"], "Kalmora Admin")
        # The web view covers the whole client area of the main window.
        bounds = run.log("bounds")
        self.assertTrue(bounds, log)
        width, height = created[0]["parent_client"]
        self.assertEqual(bounds[-1]["bounds"], [0, 0, width, height])

        navigations = run.log("navigate")
        # The first address, then the navigation away that asks the page before the window
        # closes (Closing).
        self.assertEqual([n["uri"] for n in navigations],
                         ["https://admin.kalmora.de/start?x=1", "about:blank"])
        # Everything the page needs is in place before the first address is loaded.
        acts = [entry["act"] for entry in log]
        first_navigate = acts.index("navigate")
        for act in ("setting", "document_script", "resource_filter"):
            self.assertLess(acts.index(act), first_navigate, act)

        settings = {entry["name"]: entry["value"] for entry in run.log("setting")}
        self.assertEqual(settings.get("IsScriptEnabled"), True, settings)
        self.assertEqual(settings.get("IsWebMessageEnabled"), True, settings)
        # Script dialogs come to the program (its own leave question); no host objects reach
        # page script; developer tools open only on request.
        self.assertEqual(settings.get("AreDefaultScriptDialogsEnabled"), False, settings)
        self.assertEqual(settings.get("AreHostObjectsAllowed"), False, settings)
        self.assertEqual(settings.get("AreDevToolsEnabled"), False, settings)
        self.assertNotIn("devtools_opened", acts)
        # Set explicitly, not left to the runtime's defaults: the browser keys (print, find,
        # reload, zoom) on; form autofill, password saving and swipe navigation off.
        for name, value in EXPLICIT_SETTINGS.items():
            self.assertEqual(settings.get(name), value, name)

        # What the program's entry set up before the first call into the loader: failures
        # raise no critical-error boxes, and the thread is in a single-threaded COM apartment
        # (the missing-runtime dialog, which follows that call, needs it).
        asked = run.log("version_asked")
        self.assertEqual(len(asked), 1, log)
        self.assertTrue(asked[0]["process"]["error_mode"] & SEM_FAILCRITICALERRORS, asked[0])
        self.assertEqual(asked[0]["process"]["com_apartment"], "sta", asked[0])

        # The backend stays within the WebView2 surface it shares with the double: no other
        # method, no other interface (a child frame's navigation event among them).
        self.assertEqual(run.log("not_implemented"), [])
        self.assertEqual(run.log("no_interface"), [])
        # Closing the window ends the web view and the program. The controller is closed while
        # the window is whole (at WM_DESTROY), before the system destroys the engine's child
        # window in it.
        closed = run.log("controller_closed")
        self.assertEqual(len(closed), 1, log)
        self.assertTrue(created[0]["stand_in"], created[0])
        self.assertEqual((closed[0]["parent_window"], closed[0]["stand_in_window"]), (True, True),
                         closed[0])
        self.assertEqual(run.desktop.user.handled(), [])

    def test_an_older_runtime_keeps_its_defaults_where_it_lacks_a_settings_interface(self):
        # (newest settings interface of the runtime, the interfaces it lacks)
        cases = [(2, ["ICoreWebView2Settings3", "ICoreWebView2Settings4", "ICoreWebView2Settings6"]),
                 (5, ["ICoreWebView2Settings6"])]
        for version, missing in cases:
            with self.subTest(settings_version=version):
                run = Run(self, {"settings_version": version, "steps": [{"act": "close_window"}]})
                self.assertEqual(run.program.wait(timeout=WAIT), 0, run.stderr_text())
                settings = {e["name"]: e["value"] for e in run.log("setting")}
                newer = {name: value for name, value in EXPLICIT_SETTINGS.items()
                         if SETTING_INTERFACE[name] not in missing}
                self.assertEqual({n: v for n, v in settings.items() if n in EXPLICIT_SETTINGS},
                                 newer)
                err = run.stderr_text()
                for interface in ["ICoreWebView2Settings3", "ICoreWebView2Settings4",
                                  "ICoreWebView2Settings6"]:
                    self.assertEqual(err.count("too old for %s " % interface),
                                     1 if interface in missing else 0, err)
                # The page still loads (closing then navigates away to ask the page).
                self.assertEqual([e["uri"] for e in run.log("navigate")],
                                 [HOSTED, "about:blank"], run.log())

    def test_a_runtime_the_loader_cannot_find_at_creation_shows_the_missing_runtime_dialog(self):
        # The version query finds a runtime, the environment's creation then fails at once
        # (HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), its handler never called): the same dialog
        # and start failure as when no runtime is found at start.
        run = Run(self, {"runtime_gone_at_creation": True})
        self.assertIsNotNone(run.desktop.x_window("^Error$"), "no window titled Error appeared")
        seen = run.desktop.run(wine_desktop.ARGS.probe, "read", "Error")
        self.assertEqual(seen.returncode, 0, seen.stderr)
        dialog = json.loads(seen.stdout)
        links = [c["text"] for c in dialog["children"] if c["class"].lower() == "syslink"]
        self.assertEqual(len(links), 1, dialog)
        self.assertTrue(links[0].startswith("Could not find the WebView2 Runtime."), links)
        self.assertIsNone(run.program.poll(), "the program did not wait for the dialog")
        closed = run.desktop.run(wine_desktop.ARGS.probe, "close", "Error")
        self.assertEqual(closed.returncode, 0, closed.stderr)
        self.assertEqual(run.program.wait(timeout=WAIT), wine_desktop.FAIL_FAST & 0xFF,
                         run.stderr_text())
        self.assertEqual([e["reason"] for e in run.log("environment_refused")], ["runtime gone"])
        self.assertEqual(run.log("controller_created"), [])
        self.assertRegex(run.stderr_text(), r"^Kalmora Admin konnte nicht gestartet werden: "
                                            r"no WebView2 runtime: 0x80070002\n$")


class Navigation(unittest.TestCase):
    STAYS = [
        "https://admin.kalmora.de/billing?tab=2",
        "http://admin.kalmora.de:8080/plain",
        "https://stripe.com/",
        "https://checkout.stripe.com/pay/cs_1",
        "https://abcd.supabase.co/auth/v1/callback",
        "mailto:support@kalmora.de",
        "about:blank",
    ]
    HANDED_OFF = [
        "https://supabase.co/",
        "https://example.org/page?q=1#top",
        "https://sub.admin.kalmora.de/",
        "https://notstripe.com/",
        "https://stripe.com.evil.example/",
    ]
    SSO = "https://admin.kalmora.de/sso"
    SSO_REDIRECTS = ["https://abcd.supabase.co/callback", "https://evil.example/after-login"]

    def test_navigation_starts_stay_or_go_to_the_default_browser(self):
        steps = (navigation_steps(self.STAYS) + navigation_steps(self.HANDED_OFF) +
                 navigation_steps([self.SSO]))
        run = Run(self, {"pages": {self.SSO: {"redirects": self.SSO_REDIRECTS}},
                         "steps": steps})
        run.wait_steps_done()
        handed = self.HANDED_OFF + [self.SSO_REDIRECTS[-1]]
        run.wait_for(lambda: len(run.desktop.user.handled()) >= len(handed),
                     "the hand-offs to the default browser")

        starts = run.log("navigation_starting")
        decided = {}
        for start in starts:
            decided.setdefault(start["uri"], []).append(start["cancel"])
        # The application address loads; the allowed hosts stay, each once, not cancelled.
        self.assertEqual(decided.get(HOSTED), [False], starts)
        for address in self.STAYS:
            self.assertEqual(decided.get(address), [False], address)
        for address in self.HANDED_OFF:
            self.assertEqual(decided.get(address), [True], address)
        # A redirect is judged like any start: the allowed step stays, the one that leaves
        # the allowed hosts is cancelled.
        chain = [s for s in starts if s["uri"] in [self.SSO] + self.SSO_REDIRECTS]
        self.assertEqual([(s["uri"], s["redirected"], s["cancel"]) for s in chain],
                         [(self.SSO, False, False), (self.SSO_REDIRECTS[0], True, False),
                          (self.SSO_REDIRECTS[1], True, True)])
        # Only the main frame's starts were ever offered (the double raises no child frame's
        # through this event), and nothing beyond the refused ones was cancelled.
        self.assertEqual(sorted(s["uri"] for s in starts if s["cancel"]),
                         sorted(self.HANDED_OFF + [self.SSO_REDIRECTS[-1]]))

        # The default browser got exactly the refused addresses, each once, and nothing else
        # (each hand-off goes through a process of its own, so their order is not kept).
        self.assertEqual(sorted(run.desktop.user.handled()), sorted(handed))
        self.assertIsNone(run.program.poll(), run.stderr_text())


class RefusedNavigations(unittest.TestCase):
    """WebView2 may send a start's GET while the host answers NavigationStarting: the document
    request of a refused start is answered by the host and never reaches the network; an
    allowed one is the engine's to send."""
    ALLOWED = ["https://admin.kalmora.de/billing", "https://checkout.stripe.com/pay/cs_2"]
    REFUSED = ["https://example.org/early", "https://stripe.com.evil.example/"]
    SSO = "https://admin.kalmora.de/sso-early"
    SSO_REDIRECTS = ["https://abcd.supabase.co/early-callback", "https://evil.example/early"]

    def test_the_get_of_a_refused_start_never_reaches_the_network(self):
        pages = {address: {"early_request": True} for address in self.ALLOWED + self.REFUSED}
        pages[self.SSO] = {"early_request": True, "redirects": self.SSO_REDIRECTS}
        run = Run(self, {"pages": pages,
                         "steps": navigation_steps(self.ALLOWED + self.REFUSED + [self.SSO])})
        run.wait_steps_done()
        network = [entry["uri"] for entry in run.log("network_request")]
        responses = {entry["uri"]: entry["response"] for entry in run.log("resource_response")}
        for address in self.ALLOWED + [self.SSO, self.SSO_REDIRECTS[0]]:
            with self.subTest(address):
                self.assertIn(address, network)
                self.assertIsNone(responses.get(address))
        for address in self.REFUSED + [self.SSO_REDIRECTS[1]]:
            with self.subTest(address):
                self.assertNotIn(address, network)
                self.assertEqual(responses[address]["status"], 403, responses[address])
        # The refused ones still went to the default browser, each once.
        run.wait_for(lambda: len(run.desktop.user.handled()) >= 3, "the hand-offs")
        self.assertEqual(sorted(run.desktop.user.handled()),
                         sorted(self.REFUSED + [self.SSO_REDIRECTS[1]]))


class NewWindow(unittest.TestCase):
    # {inside the window's hosts, outside} x {with a user gesture, without} x {main frame,
    # child frame}: (address, inside, user_initiated, frame). A request with a gesture to an
    # address inside opens a popup window of the program; one with a gesture to an address
    # outside reaches the default browser, once; none without a gesture opens or hands on
    # anything.
    CHILD_SOURCE = "https://ads.example/frame"
    ROWS = [
        ("https://admin.kalmora.de/report?row=1", True, True, "main"),
        ("https://checkout.stripe.com/pay?row=2", True, True, "child"),
        ("https://abcd.supabase.co/file?row=3", True, False, "main"),
        ("https://admin.kalmora.de/report?row=4", True, False, "child"),
        ("https://example.net/popup?row=5", False, True, "main"),
        ("https://example.net/popup?row=6", False, True, "child"),
        ("https://example.net/popup?row=7", False, False, "main"),
        ("https://example.net/popup?row=8", False, False, "child"),
    ]
    POPUP = HOSTED + "checkout/start"

    @classmethod
    def step(cls, address, user_initiated=True, frame="main", **more):
        step = {"act": "new_window", "uri": address, "user_initiated": user_initiated,
                "frame": frame}
        if frame == "child":
            step["frame_source"] = cls.CHILD_SOURCE
        step.update(more)
        return step

    @staticmethod
    def of_view(run, act, view):
        return [entry for entry in run.log(act) if entry.get("view") == view]

    def test_a_gesture_opens_a_popup_inside_and_the_browser_outside(self):
        # The requests that go to the browser come last, so that once they have arrived any
        # other hand-off would have arrived before them.
        rows = sorted(self.ROWS, key=lambda r: (r[2] and not r[1], r[0]))
        run = Run(self, {"steps": [self.step(a, u, f) for a, _, u, f in rows]})
        run.wait_steps_done()
        handed = [a for a, inside, user, _ in self.ROWS if user and not inside]
        run.wait_for(lambda: len(run.desktop.user.handled()) >= len(handed),
                     "the hand-offs to the default browser")
        self.assertEqual(sorted(run.desktop.user.handled()), sorted(handed))
        popups = [a for a, inside, user, _ in self.ROWS if user and inside]
        run.wait_for(lambda: len(run.log("load_for_request")) >= len(popups)
                     and all(self.of_view(run, "navigation_completed", entry["new_view"])
                             for entry in run.log("new_window") if entry["new_view"]),
                     "the popups' first pages")

        main = run.log("controller_created")[0]
        requests = {entry["uri"]: entry for entry in run.log("new_window")}
        for address, inside, user, frame in self.ROWS:
            with self.subTest(address=address, user_initiated=user, frame=frame):
                entry = requests[address]
                self.assertEqual((entry["user_initiated"], entry["frame"]), (user, frame))
                # Handled always: the engine never opens a window of its own.
                self.assertEqual((entry["handled"], entry["opens_window"]), (True, False))
                if not (inside and user):
                    self.assertIsNone(entry["new_view"])
                    continue
                view = entry["new_view"]
                self.assertIsNotNone(view, entry)
                self.assertTrue(entry["deferred"], entry)
                # A top-level window owned by the main window, as large as it (the page
                # asked for no size), with a web view of the same environment ...
                created = self.of_view(run, "controller_created", view)
                self.assertEqual(len(created), 1, created)
                self.assertTrue(created[0]["parent_is_top_level"], created)
                self.assertEqual(created[0]["owner"]["title"], main["window_title"])
                rect, opener = created[0]["window_rect"], main["window_rect"]
                self.assertEqual([rect[2] - rect[0], rect[3] - rect[1]],
                                 [opener[2] - opener[0], opener[3] - opener[1]])
                # ... with the page's scripts in place, put as the request's new window
                # before its resource filter, never navigated by the program: the engine
                # loads the address into it.
                put = [p for p in run.log("put_new_window") if p.get("new_view") == view]
                self.assertEqual(len(put), 1, put)
                self.assertNotIn("refused", put[0])
                self.assertEqual(put[0]["scripts_added"], len(DOCUMENT_SCRIPTS))
                self.assertEqual(put[0]["scripts_completed"], len(DOCUMENT_SCRIPTS))
                self.assertEqual(put[0]["filters_before"], 0)
                self.assertTrue(self.of_view(run, "resource_filter", view))
                self.assertEqual(self.of_view(run, "navigate", view), [])
                self.assertEqual([e["uri"] for e in self.of_view(run, "load_for_request", view)],
                                 [address])
                self.assertEqual(
                    [(e["uri"], e["cancel"]) for e in self.of_view(run, "navigation_starting",
                                                                   view)],
                    [(address, False)])
        # One environment, one web view per popup besides the main window's, and the main
        # window's own page did not move.
        self.assertEqual(len(run.log("environment_requested")), 1)
        self.assertEqual(len(run.log("controller_created")), 1 + len(popups))
        self.assertEqual([n["uri"] for n in self.of_view(run, "navigate", main["view"])],
                         [HOSTED])
        self.assertEqual(run.log("not_implemented"), [])
        self.assertEqual(run.log("no_interface"), [])
        self.assertIsNone(run.program.poll(), run.stderr_text())

    def test_a_popup_is_placed_listed_titled_refused_by_the_bridge_and_closed_by_its_page(self):
        pages = {self.POPUP: {"title": "Zahlung"}}
        popup_steps = [
            {"act": "web_message", "source": self.POPUP, "text": call(1, "app.name")},
            {"act": "script_close"},
        ]
        run = Run(self, {"pages": pages, "steps": [
            self.step(self.POPUP, features={"left": 200, "top": 150, "width": 500,
                                            "height": 400},
                      popup_steps=popup_steps),
            # The main window's page lists the windows and web views while the popup is open.
            {"act": "web_message", "source": HOSTED, "text": call(2, "window.get_all_windows")},
            {"act": "web_message", "source": HOSTED, "text": call(3, "webview.get_all_webviews")},
        ]})
        run.wait_for(lambda: self.of_view(run, "controller_closed", 2), "the popup's closing")
        created = self.of_view(run, "controller_created", 2)[0]
        # Where and as large as the page asked (at 100 %: the client area is the features'
        # size, the frame comes around it).
        self.assertEqual(created["parent_client"], [500, 400])
        self.assertEqual(created["window_rect"][:2], [200, 150])
        # Titled after its page.
        self.assertEqual([(t["title"], t["window_title"])
                          for t in self.of_view(run, "document_title_changed", 2)],
                         [("Zahlung", "Zahlung")])
        # The access policy grants the popup nothing: its call is refused under its id.
        answers = [json.loads(e["text"].partition("\n")[2])
                   for e in self.of_view(run, "post_web_message", 2)]
        self.assertEqual(answers, [{"id": 1, "ok": False,
                                    "error": "Command app.name not allowed by ACL"}])
        listed = {a["id"]: a for a in (json.loads(e["text"].partition("\n")[2])
                                       for e in self.of_view(run, "post_web_message", 1))}
        # (Asked right after the request settled, long before the popup's page closes it.)
        self.assertEqual(listed[2]["value"], ["main", "popup-1"])
        self.assertEqual(listed[3]["value"], [{"label": "main", "windowLabel": "main"},
                                              {"label": "popup-1", "windowLabel": "popup-1"}])
        # window.close() closed the popup and only it.
        self.assertEqual(len(self.of_view(run, "script_close", 2)), 1)
        self.assertEqual(self.of_view(run, "controller_closed", 1), [])
        self.assertIsNone(run.program.poll(), run.stderr_text())

    def test_closing_the_main_window_closes_its_popups_and_a_popups_popup_is_its_too(self):
        nested = HOSTED + "checkout/nested"
        run = Run(self, {"steps": [
            # The popup's popup asks for more than the screen has, past its edge.
            self.step(self.POPUP, popup_steps=[self.step(nested, features={
                "left": 3000, "top": 3000, "width": 5000, "height": 5000})]),
            {"act": "close_window"},
        ]})
        run.wait_for(lambda: run.program.poll() is not None, "the program's end")
        self.assertEqual(run.program.returncode, 0, run.stderr_text())
        main = run.log("controller_created")[0]
        created = {e["view"]: e for e in run.log("controller_created")}
        self.assertEqual(sorted(created), [1, 2, 3], run.log("new_window"))
        # The popup's popup belongs to the main window, as the first popup does.
        for view in (2, 3):
            self.assertEqual(created[view]["owner"]["title"], main["window_title"])
            self.assertEqual(created[view]["owner"]["window_rect"], main["window_rect"])
        # It gets the work area of the main window's monitor, frame and all.
        self.assertEqual(created[3]["window_rect"], created[3]["work_area"])
        self.assertEqual(sorted(e["view"] for e in run.log("controller_closed")), [1, 2, 3])

    def test_the_sessions_end_closes_the_popups_with_the_main_window(self):
        # The pages would object to being left: at the session's end neither is asked.
        run = Run(self, {"before_unload": "asks",
                         "steps": [self.step(self.POPUP), {"act": "end_session"}]})
        self.assertEqual(run.program.wait(timeout=WAIT), 0, run.stderr_text())
        acts = [(entry["act"], entry.get("view")) for entry in run.log()]
        self.assertIn(("controller_created", 2), acts)
        ended = acts.index(("end_session", 1))
        for view in (1, 2):
            self.assertLess(acts.index(("controller_closed", view)), ended, acts)
        self.assertEqual(run.log("before_unload"), [])

    def test_a_popup_whose_first_address_is_refused_hands_it_on_and_closes(self):
        away = "https://example.net/signed-in"
        run = Run(self, {"pages": {self.POPUP: {"redirects": [away]}},
                         "steps": [self.step(self.POPUP)]})
        run.wait_for(lambda: self.of_view(run, "controller_closed", 2), "the popup's closing")
        run.wait_for(lambda: run.desktop.user.handled(), "the hand-off")
        self.assertEqual(run.desktop.user.handled(), [away])
        self.assertEqual([(e["uri"], e["cancel"])
                          for e in self.of_view(run, "navigation_starting", 2)],
                         [(self.POPUP, False), (away, True)])
        self.assertEqual(self.of_view(run, "controller_closed", 1), [])
        self.assertIsNone(run.program.poll(), run.stderr_text())


# Runs each script under node in a fake global `window`, once as a child frame's document
# (window.top is another object) and once as the top-level document, and reports what the
# script touched on `window` and whether it threw. The fake knows nothing else, so a script
# that reaches past the top-frame test touches something or throws.
NODE_HARNESS = r"""
const vm = require('vm');
const scripts = JSON.parse(require('fs').readFileSync(process.argv[2], 'utf8'));
function run(script, topLevel) {
  const touched = [];
  const elsewhere = {};
  const note = (what, key) => { touched.push(what + ' ' + String(key)); };
  const fake = new Proxy({}, {
    get(target, key) {
      if (key === 'top') return topLevel ? fake : elsewhere;
      note('get', key);
      return undefined;
    },
    set(target, key) { note('set', key); return true; },
    has(target, key) { note('has', key); return false; },
    defineProperty(target, key) { note('define', key); return true; },
    deleteProperty(target, key) { note('delete', key); return true; },
  });
  const context = vm.createContext({ window: fake });
  let error = null;
  try { vm.runInContext(script, context); } catch (e) { error = String(e); }
  return { touched, error };
}
process.stdout.write(JSON.stringify(scripts.map((s) => ({
  child: run(s, false), top: run(s, true) }))));
"""


class DocumentScripts(unittest.TestCase):
    def test_scripts_in_order_each_only_in_the_top_level_document(self):
        run = Run(self, {})
        run.wait_for(lambda: run.log("navigate"), "the first navigation")
        scripts = [entry["script"] for entry in run.log("document_script")]

        # Each of the page's scripts is added once, whole, in the order the page relies on.
        expected = []
        for path in DOCUMENT_SCRIPTS:
            with open(os.path.join(SOURCE, path), encoding="utf-8") as f:
                expected.append(f.read())
        self.assertEqual(len(scripts), len(expected), [s[:80] for s in scripts])
        for i, (script, text) in enumerate(zip(scripts, expected)):
            self.assertIn(text, script, "script %d is not %s" % (i, DOCUMENT_SCRIPTS[i]))

        # WebView2 runs them in child frames too: each must test for the top-level document
        # before it does anything.
        node = subprocess.run(["which", "node"], stdout=subprocess.PIPE, text=True).stdout.strip()
        if not node:
            self.fail("node is needed to run the page scripts' top-frame test")
        with tempfile.TemporaryDirectory() as tmp:
            harness = os.path.join(tmp, "harness.js")
            with open(harness, "w") as f:
                f.write(NODE_HARNESS)
            listing = os.path.join(tmp, "scripts.json")
            with open(listing, "w") as f:
                json.dump(scripts, f)
            out = subprocess.run([node, harness, listing], stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, text=True, timeout=WAIT)
        self.assertEqual(out.returncode, 0, out.stderr)
        for path, result in zip(DOCUMENT_SCRIPTS, json.loads(out.stdout)):
            with self.subTest(script=path):
                self.assertEqual(result["child"], {"touched": [], "error": None},
                                 "acts in a child frame's document")
                top = result["top"]
                self.assertTrue(top["touched"] or top["error"],
                                "does nothing in the top-level document")


# The token a document's transport puts before each of its calls.
TOKEN = "d0c1"


def call(call_id, command, args=None, token=TOKEN):
    """A call as the transport posts it: the document's token, a line feed, the call text."""
    message = {"id": call_id, "cmd": command}
    if args is not None:
        message["args"] = args
    return token + "\n" + json.dumps(message, separators=(",", ":"))


class WebMessages(unittest.TestCase):
    OUTSIDE = "https://admin.kalmora.de.evil.example/"
    NOT_A_STRING = "bridge message rejected: a call is posted as one string, the call text"
    NO_TOKEN = 'bridge message rejected: not "<document token>\\n<call text>"'

    # (source, message step content, what the answer must be). An answer is a dict to compare
    # with the answer posted back for that call id, or "refused" for one whose id is null.
    CASES = [
        ("granted from the hosted origin, any path", HOSTED + "settings?tab=1",
         {"text": call(1, "app.name")}, {"id": 1, "ok": True, "value": "Kalmora Admin"}),
        ("same call from outside the policy", OUTSIDE, {"text": call(2, "app.name")},
         {"id": 2, "ok": False, "error": "Command app.name not allowed by ACL"}),
        ("hosted host over http", "http://admin.kalmora.de/", {"text": call(3, "app.name")},
         {"id": 3, "ok": False, "error": "Command app.name not allowed by ACL"}),
        ("granted to the local origin", LOCAL + "index.html", {"text": call(4, "app.version")},
         {"id": 4, "ok": True, "value": "1.0.0"}),
        ("the former engine address of the local pages is a foreign page",
         "https://localapp.host/index.html", {"text": call(9, "app.version")},
         {"id": 9, "ok": False, "error": "Command app.version not allowed by ACL"}),
        ("the program's own command from the hosted origin", HOSTED,
         {"text": call(5, "notify_desktop", {"title": "T", "body": "B"})},
         {"id": 5, "ok": True, "value": None}),
        ("the program's own command from outside", OUTSIDE,
         {"text": call(6, "notify_desktop", {"title": "T", "body": "B"})},
         {"id": 6, "ok": False, "error": "Command notify_desktop not allowed by ACL"}),
        ("a withheld command from the hosted origin", HOSTED,
         {"text": call(7, "window.set_title", {"title": "x"})},
         {"id": 7, "ok": False, "error": "Command window.set_title not allowed by ACL"}),
        ("an unknown own command from the local origin", LOCAL,
         {"text": call(8, "nothing_here")},
         {"id": 8, "ok": False, "error": "Command nothing_here not found"}),
    ]
    # Messages whose text claims another sender than the source the engine reports.
    CLAIMS = [
        ("the two-string envelope naming the hosted origin", OUTSIDE,
         {"text": TOKEN + "\n" + json.dumps([HOSTED, call(20, "app.name", token="")])}),
        ("a call with a member naming the hosted origin", OUTSIDE,
         {"text": TOKEN + "\n" + json.dumps({"id": 21, "cmd": "app.name", "url": HOSTED})}),
    ]
    MALFORMED = [
        ("not JSON", {"text": TOKEN + "\nthis is no call"}, "refused"),
        ("cut off after its id", {"text": TOKEN + '\n{"id":30,"cmd":'}, 30),
        ("not a string", {"json": {"id": 31, "cmd": "app.name"}}, "not a string"),
        ("an empty call", {"text": TOKEN + "\n"}, "refused"),
        ("no document token", {"text": '{"id":32,"cmd":"app.name"}'}, "no token"),
        ("an empty text", {"text": ""}, "no token"),
    ]

    def test_calls_are_judged_by_their_source_and_always_answered(self):
        steps = []
        for _, source, message, _ in self.CASES:
            steps.append(dict({"act": "web_message", "source": source}, **message))
        for _, source, message in self.CLAIMS:
            steps.append(dict({"act": "web_message", "source": source}, **message))
        for _, message, _ in self.MALFORMED:
            steps.append(dict({"act": "web_message", "source": HOSTED}, **message))
        # After all of that the bridge still answers.
        steps.append({"act": "web_message", "source": HOSTED, "text": call(40, "app.identifier")})
        run = Run(self, {"steps": steps})
        run.wait_steps_done()
        run.wait_for(lambda: any(a.get("id") == 40 for a in run.answers()), "the last answer")

        by_id = {}
        for answer in run.answers():
            if answer.get("id") is not None:
                self.assertNotIn(answer["id"], by_id, "answered twice: %r" % answer)
                by_id[answer["id"]] = answer
        for name, _, _, expected in self.CASES:
            with self.subTest(name):
                self.assertEqual(by_id.get(expected["id"]), expected)
        self.assertEqual(by_id.get(40), {"id": 40, "ok": True, "value": "de.vantor.kalmora.admin"})

        # Each message that names no call the host can read is refused on its own, right
        # after it arrived; the others are answered under their id, never granted.
        per_message = self.answers_per_message(run)
        claims = per_message[len(self.CASES):len(self.CASES) + len(self.CLAIMS)]
        for (name, _, message), refusals, claim_id in zip(self.CLAIMS, claims, (20, 21)):
            with self.subTest(name):
                answers = refusals + ([by_id[claim_id]] if claim_id in by_id else [])
                self.assertTrue(answers, "no answer")
                self.assertTrue(all(a["ok"] is False for a in answers), answers)
        malformed = per_message[len(self.CASES) + len(self.CLAIMS):][:len(self.MALFORMED)]
        for (name, _, expected), answers in zip(self.MALFORMED, malformed):
            with self.subTest(name):
                if expected == 30:
                    self.assertEqual(by_id[30]["ok"], False)
                    self.assertTrue(by_id[30]["error"].startswith("invalid call: "), by_id[30])
                    continue
                self.assertEqual(len(answers), 1, answers)
                self.assertIsNone(answers[0]["id"])
                self.assertFalse(answers[0]["ok"])
                if expected == "not a string":
                    self.assertEqual(answers[0]["error"], self.NOT_A_STRING)
                if expected == "no token":
                    self.assertEqual(answers[0]["error"], self.NO_TOKEN)
        self.assertIsNone(run.program.poll(), "the program ended: " + run.stderr_text())

    # The engine hands a posted message to the document the web view shows, and the host hears
    # of a new document only at its ContentLoading: a call of the document before, arriving
    # after the new one exists, is answered into the new one. Each answer carries its caller's
    # token, which only the caller's transport takes (another document has another token).
    NEXT = HOSTED + "next"
    CHECKOUT = "https://checkout.stripe.com/pay/cs_1"

    def test_each_answer_carries_its_callers_token_into_whatever_document_is_shown(self):
        pages = {
            # (same origin) the first document's call arrives once the next one exists
            self.NEXT: {"late_message": {"source": HOSTED,
                                         "text": call(1, "app.name", token="first1")}},
            # (another origin) the second document's call arrives once the checkout exists
            self.CHECKOUT: {"late_message": {"source": self.NEXT,
                                             "text": call(2, "app.name", token="next2")}},
        }
        steps = [
            {"act": "navigation", "uri": self.NEXT},
            {"act": "web_message", "source": self.NEXT,
             "text": call(3, "app.name", token="next2")},
            {"act": "navigation", "uri": self.CHECKOUT},
            # the second document's call arriving after the checkout's ContentLoading
            {"act": "web_message", "source": self.NEXT,
             "text": call(4, "app.name", token="next2")},
        ]
        run = Run(self, {"pages": pages, "steps": steps})
        run.wait_steps_done()
        run.wait_for(lambda: any(a.get("id") == 4 for a in run.answers()), "the last answer")
        shown = {entry["uri"]: entry["document"] for entry in run.log("source_changed")}
        got = {}
        for entry in run.log("post_web_message"):
            token, _, text = entry["text"].partition("\n")
            got[json.loads(text)["id"]] = (token, entry["document"])
        self.assertEqual(got, {
            1: ("first1", shown[self.NEXT]),      # reaches the next document: not its token
            2: ("next2", shown[self.CHECKOUT]),   # reaches the checkout: not its token
            3: ("next2", shown[self.NEXT]),       # the caller itself
            4: ("next2", shown[self.CHECKOUT]),
        })
        self.assertTrue(all(a["ok"] and a["value"] == "Kalmora Admin" for a in run.answers()))

    @staticmethod
    def answers_per_message(run):
        """For each web message of the scenario, the id-less answers posted until the next."""
        groups = []
        for entry in run.log():
            if entry["act"] == "web_message":
                groups.append([])
            elif entry["act"] == "post_web_message" and groups:
                answer = json.loads(entry["text"].partition("\n")[2])
                if answer.get("id") is None:
                    groups[-1].append(answer)
        return groups


class LocalOrigin(unittest.TestCase):
    def test_only_the_local_origin_is_served_from_every_source_and_nothing_goes_out(self):
        with open(os.path.join(SOURCE, "dist", "index.html"), "rb") as f:
            loading_page = f.read()
        local = [LOCAL, LOCAL + "index.html", LOCAL + "no/such/page"]
        addresses = local + [OTHER_LOCAL_HOST] + WEB_LOOK_ALIKES
        steps = [{"act": "resource_request", "uri": address, "from": source}
                 for source in REQUEST_SOURCES for address in addresses]
        run = Run(self, {"steps": steps})
        run.wait_steps_done()

        # The environment registered the scheme: secure, with a host, open to itself only.
        self.assertEqual([{k: v for k, v in s.items() if k != "act"}
                          for s in run.log("custom_scheme")], [LOCAL_SCHEME])
        filters = run.log("resource_filter")
        # (and the main page's document requests, for refused navigations: RefusedNavigations)
        self.assertEqual([(f["uri"], f["context"], f["source_kinds"]) for f in filters],
                         [("localapp:*", 0, 0xFFFFFFFF), ("*", 1, 1)])

        def outcomes(act):
            return {(e["uri"], e["from"]): e for e in run.log(act)}
        requests = outcomes("resource_request")
        responses = {}
        current = None  # the request a response belongs to: the one logged before it
        for entry in run.log():
            if entry["act"] == "resource_request":
                current = (entry["uri"], entry["from"])
            elif entry["act"] == "resource_response":
                responses[current] = entry["response"]
        network = outcomes("network_request")
        failed = outcomes("request_failed")
        for source in REQUEST_SOURCES:
            for address in local:
                with self.subTest(source=source, address=address):
                    key = (address, source)
                    self.assertTrue(requests[key]["filtered"])
                    response = responses.get(key)
                    self.assertIsNotNone(response, "not answered")
                    self.assertEqual(response["status"], 200)
                    headers = {name.lower(): value for name, value in response["headers"]}
                    self.assertEqual(headers.get("content-type", "").split(";")[0], "text/html")
                    # Every path at the local origin yields the loading page, byte for byte.
                    self.assertEqual(base64.b64decode(response["body_base64"]), loading_page)
                    self.assertNotIn(key, network)
                    self.assertNotIn(key, failed)
            with self.subTest(source=source, address=OTHER_LOCAL_HOST):
                # Another host of the scheme: refused with an error status, never served.
                key = (OTHER_LOCAL_HOST, source)
                response = responses.get(key)
                self.assertIsNotNone(response, "not answered")
                self.assertGreaterEqual(response["status"], 400)
                self.assertNotEqual(base64.b64decode(response["body_base64"]), loading_page)
                self.assertNotIn(key, network)
            for address in WEB_LOOK_ALIKES:
                with self.subTest(source=source, address=address):
                    # An ordinary web address: the program never answers for it.
                    key = (address, source)
                    self.assertFalse(requests[key]["filtered"])
                    self.assertNotIn(key, responses)
                    self.assertIn(key, network)
        self.assertEqual([key for key in network if key[0].startswith("localapp:")], [])
        self.assertIsNone(run.program.poll(), run.stderr_text())

    def test_an_engine_without_source_kind_filters_is_said_and_keeps_the_scheme_local(self):
        # Without ICoreWebView2_22 the older filter sees the main frame only (of these): the
        # start says so once, and what it cannot see fails, but never goes to the network.
        sources = ["main_frame", "cross_origin_frame", "service_worker"]
        steps = [{"act": "resource_request", "uri": LOCAL, "from": s} for s in sources]
        run = Run(self, {"web_view_22": False, "steps": steps})
        run.wait_steps_done()
        filters = run.log("resource_filter")
        self.assertEqual([(f["uri"], f["context"], f["source_kinds"]) for f in filters],
                         [("localapp:*", 0, None), ("*", 1, None)])
        self.assertEqual(run.stderr_text().count("ICoreWebView2_22"), 1, run.stderr_text())
        served = [(r["uri"], r["response"]["status"]) for r in run.log("resource_response")]
        self.assertEqual(served, [(LOCAL, 200)])
        self.assertEqual([f["from"] for f in run.log("request_failed")], sources[1:])
        self.assertEqual(run.log("network_request"), [])
        self.assertIsNone(run.program.poll(), run.stderr_text())

    def test_an_engine_running_with_other_options_ends_the_start_with_its_cause(self):
        # Another instance of the engine on the profile, created without the scheme: the
        # environment cannot be made, and the start fails before any window exists.
        run = Run(self, {"running_instance_schemes": []})
        run.wait_for(lambda: run.program.poll() is not None or run.log("controller_created"),
                     "the end of the start or a window")
        self.assertEqual(run.log("controller_created"), [])
        self.assertEqual(run.program.wait(timeout=WAIT), wine_desktop.FAIL_FAST & 0xFF,
                         run.stderr_text())
        self.assertEqual(len(run.log("environment_refused")), 1, run.log())
        err = run.stderr_text()
        self.assertTrue(err.startswith("Kalmora Admin konnte nicht gestartet werden: "), err)
        self.assertIn("0x8007139F", err)
        self.assertIn("other options", err)


class LoadErrors(unittest.TestCase):
    def test_a_load_that_fails_before_the_server_answers_shows_the_programs_page(self):
        # (WebErrorStatus, what the page says; None: no page of the program's)
        cases = [(12, "ist nicht erreichbar."), (13, "wurde nicht gefunden."),
                 (7, "antwortet nicht."), (5, "ist nicht vertrauensw\u00fcrdig."),
                 (14, None), (0, None)]
        error_page = LOCAL + ".host-load-error"
        pages = {HOSTED + "e%d" % status: {"error_status": status} for status, _ in cases}
        steps = []
        for status, _ in cases:
            steps += [{"act": "navigation", "uri": HOSTED + "e%d" % status},
                      {"act": "resource_request", "uri": error_page}]
        run = Run(self, {"pages": pages, "steps": steps})
        run.wait_steps_done()

        shown = {}  # status -> the body of the page shown for it
        current = None
        for entry in run.log():
            if entry["act"] == "step" and entry["step"] == "navigation":
                current = cases[entry["index"] // 2][0]  # two steps a case
            elif entry["act"] == "navigate" and entry["uri"] == error_page and current is not None:
                shown[current] = None
            elif entry["act"] == "resource_response" and current in shown:
                shown[current] = base64.b64decode(entry["response"]["body_base64"]).decode()
        for status, sentence in cases:
            with self.subTest(status=status):
                if sentence is None:
                    self.assertNotIn(status, shown)
                    continue
                body = shown.get(status)
                self.assertIsNotNone(body, "no page shown")
                self.assertIn("\u201eadmin.kalmora.de\u201c " + sentence, body)
                self.assertIn('href="%se%d"' % (HOSTED, status), body)
                self.assertIn("Erneut versuchen", body)
        settings = {e["name"]: e["value"] for e in run.log("setting")}
        self.assertIs(settings.get("IsBuiltInErrorPageEnabled"), False, settings)
        self.assertIsNone(run.program.poll(), run.stderr_text())


class ProcessFailures(unittest.TestCase):
    def test_the_renderer_ending_or_hanging_for_long_reloads_then_shows_the_recovery_page(self):
        # (failure kinds reported in a row, what the window loads after its start address)
        reload, recovery = [HOSTED], [LOCAL + ".host-recovery"]
        cases = [([1], reload), ([1, 1], reload + recovery),
                 ([2], []), ([2, 2], []), ([2, 2, 2], reload), ([2, 2, 2, 1], reload + recovery),
                 ([0], reload), ([3], []), ([6], [])]
        for kinds, expected in cases:
            with self.subTest(kinds=kinds):
                run = Run(self, {"steps": [{"act": "process_failed", "kind": kind}
                                           for kind in kinds]})
                run.wait_steps_done()
                loaded = [entry["uri"] for entry in run.log("navigate")]
                self.assertEqual(loaded, [HOSTED] + expected, run.log())
                self.assertIsNone(run.program.poll(), run.stderr_text())
                run.close()


class BrowserExit(unittest.TestCase):
    NEXT = HOSTED + "reports"

    def test_a_new_engine_takes_over_with_the_same_setup_then_the_recovery_page(self):
        # The first engine shows NEXT, answers a call and ends; the second loads NEXT again,
        # answers and ends within the repeat window; the third shows the recovery page.
        run = Run(self, {
            "steps": [{"act": "navigation", "uri": self.NEXT},
                      {"act": "web_message", "source": self.NEXT, "text": call(1, "app.name")},
                      {"act": "process_failed", "kind": 0}],
            "steps_after_restart": [
                [{"act": "web_message", "source": self.NEXT, "text": call(2, "app.name")},
                 {"act": "process_failed", "kind": 0}],
                [{"act": "web_message", "source": LOCAL + ".host-recovery",
                  "text": call(3, "app.version")}],
            ]})
        run.wait_for(lambda: any(a.get("id") == 3 for a in run.answers()), "the third answer")
        environments = run.log("environment_requested")
        self.assertEqual([e["after_browser_exit"] for e in environments], [False, True, True])
        self.assertEqual(len({e["user_data_folder"] for e in environments}), 1, environments)
        self.assertEqual([{k: v for k, v in s.items() if k != "act"}
                          for s in run.log("custom_scheme")], [LOCAL_SCHEME] * 3)
        self.assertEqual(len(run.log("controller_created")), 3)
        scripts = [entry["script"] for entry in run.log("document_script")]
        per_view = len(DOCUMENT_SCRIPTS)
        self.assertEqual(len(scripts), 3 * per_view)
        self.assertEqual(scripts[:per_view], scripts[per_view:2 * per_view])
        self.assertEqual(scripts[:per_view], scripts[2 * per_view:])
        self.assertEqual(len(run.log("resource_filter")), 3 * 2)
        loaded = [entry["uri"] for entry in run.log("navigate")]
        self.assertEqual(loaded, [HOSTED, self.NEXT, LOCAL + ".host-recovery"])
        self.assertEqual({a["id"]: a["ok"] for a in run.answers()}, {1: True, 2: True, 3: True})
        self.assertIsNone(run.program.poll(), run.stderr_text())
        self.assertEqual(run.stderr_text().count("a new one is started"), 2, run.stderr_text())


class SingleInstance(unittest.TestCase):
    def test_a_second_start_leaves_the_first_window_alone_and_ends_with_0(self):
        run = Run(self, {"steps": []})
        run.wait_for(lambda: run.log("controller_created"), "the first web view")
        second = run.desktop.start(wine_desktop.ARGS.program,
                                   stderr_path=os.path.join(run.desktop.root, "second.txt"))
        try:
            self.assertEqual(second.wait(WAIT), 0)
        finally:
            if second.poll() is None:
                second.kill()
        self.assertEqual(len(run.log("controller_created")), 1, "one web view, one window")
        self.assertIsNone(run.program.poll(), run.stderr_text())


class Profile(unittest.TestCase):
    """The profile's check before the engine starts, in the shared prefix's real folders."""

    IDENTIFIER = "de.vantor.kalmora.admin"

    @staticmethod
    def folders(desktop):
        """The Linux paths of the profile folder and of the spare one (making the prefix)."""
        shown = desktop.run("cmd", "/c", "echo %LOCALAPPDATA%&echo %TEMP%")
        local, temp = shown.stdout.split()[:2]
        linux = desktop.run("winepath", "-u", local, temp).stdout.split("\n")[:2]
        return (os.path.join(linux[0], Profile.IDENTIFIER),
                os.path.join(linux[1], Profile.IDENTIFIER + ".unsaved"))

    def start(self, prepare):
        paths = {}

        def before(desktop):
            paths["profile"], paths["spare"] = self.folders(desktop)
            for path in paths.values():
                remove(path)
            prepare(paths)

        def after(_desktop):
            for path in paths.values():
                remove(path)

        run = Run(self, {"steps": []}, before_start=before, after_stop=after)
        run.wait_for(lambda: run.log("controller_created"), "the web view")
        return run, paths

    def test_a_damaged_cookie_database_is_set_aside_before_the_engine_starts(self):
        garbage = b"g" * 300

        def damage(paths):
            network = os.path.join(paths["profile"], "EBWebView", "Default", "Network")
            os.makedirs(network)
            with open(os.path.join(network, "Cookies"), "wb") as f:
                f.write(garbage)

        run, paths = self.start(damage)
        network = os.path.join(paths["profile"], "EBWebView", "Default", "Network")
        names = os.listdir(network)
        self.assertNotIn("Cookies", names)
        aside = [n for n in names if n.startswith("Cookies.damaged-")]
        self.assertEqual(len(aside), 1, names)
        with open(os.path.join(network, aside[0]), "rb") as f:
            self.assertEqual(f.read(), garbage)
        self.assertEqual(run.stderr_text().count("was set aside"), 1, run.stderr_text())
        folder = run.log("environment_requested")[0]["user_data_folder"]
        self.assertTrue(folder.endswith("\\" + self.IDENTIFIER), folder)

    def test_a_folder_that_cannot_be_made_is_said_and_the_engine_runs_on_a_spare(self):
        def block(paths):
            os.makedirs(os.path.dirname(paths["profile"]), exist_ok=True)
            with open(paths["profile"], "w") as f:
                f.write("a regular file")
            os.makedirs(paths["spare"])
            with open(os.path.join(paths["spare"], "left-over"), "w") as f:
                f.write("from an earlier start")

        run, paths = self.start(block)
        self.assertEqual(run.stderr_text().count("cannot be written"), 1, run.stderr_text())
        self.assertEqual(run.log("environment_refused"), [])
        folder = run.log("environment_requested")[0]["user_data_folder"]
        self.assertTrue(folder.endswith("\\" + self.IDENTIFIER + ".unsaved"), folder)
        self.assertEqual(os.listdir(paths["spare"]), [], "the spare folder is emptied")
        with open(paths["profile"]) as f:
            self.assertEqual(f.read(), "a regular file")
        self.assertIsNone(run.program.poll(), run.stderr_text())


def remove(path):
    if os.path.isdir(path) and not os.path.islink(path):
        shutil.rmtree(path)
    elif os.path.lexists(path):
        os.remove(path)


class WindowSize(unittest.TestCase):
    SCREEN = (2560, 1600)

    @staticmethod
    def set_dpi(dpi):
        def apply(desktop):
            for key in (r"HKCU\Control Panel\Desktop", r"HKCC\Software\Fonts"):
                done = desktop.run("reg", "add", key, "/v", "LogPixels", "/t", "REG_DWORD",
                                   "/d", str(dpi), "/f")
                if done.returncode != 0:
                    raise AssertionError("reg add failed: " + done.stderr)
        return apply

    def test_client_area_is_1280_by_800_logical_pixels_centred(self):
        for dpi, client in ((96, [1280, 800]), (144, [1920, 1200])):
            with self.subTest(dpi=dpi):
                # The prefix is shared with the other desktop tests: back to 100 % afterwards.
                run = Run(self, {}, screen=self.SCREEN, before_start=self.set_dpi(dpi),
                          after_stop=self.set_dpi(96))
                try:
                    run.wait_for(lambda: run.log("bounds"), "the web view's bounds")
                    created = run.log("controller_created")[0]
                    self.assertEqual(created["dpi"], dpi)
                    self.assertEqual(created["parent_client"], client)
                    bounds = run.log("bounds")[-1]
                    self.assertEqual(bounds["bounds"], [0, 0] + client)
                    self.assertEqual(bounds["stand_in_size"], client)
                    # Centred on the screen, as Windows sees it ...
                    left, top, right, bottom = created["window_rect"]
                    m_left, m_top, m_right, m_bottom = created["work_area"]
                    self.assertLessEqual(abs((left + right) - (m_left + m_right)), 1, created)
                    self.assertLessEqual(abs((top + bottom) - (m_top + m_bottom)), 1, created)
                    # ... and as X shows it: Wine's X window of a top-level window without
                    # a window manager is its client area, at the client area's place inside
                    # the frame (the caption makes the frame deeper at the top).
                    window = run.desktop.x_window("^Kalmora Admin$")
                    self.assertIsNotNone(window, "no window titled Kalmora Admin")
                    geometry = subprocess.run(
                        ["xdotool", "getwindowgeometry", "--shell", window],
                        env=run.desktop.env, stdout=subprocess.PIPE, text=True, check=True)
                    g = dict(line.split("=", 1) for line in geometry.stdout.split())
                    x, y, w, h = (int(g[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
                    self.assertEqual([w, h], client, g)
                    self.assertLessEqual(abs(2 * x + w - self.SCREEN[0]), 1, g)
                    self.assertTrue(left <= x and x + w <= right and top < y and y + h <= bottom,
                                    (g, created["window_rect"]))
                finally:
                    run.close()


class SessionEnd(unittest.TestCase):
    def test_end_of_session_closes_the_window_without_asking_the_page(self):
        # The session ends while the page is shown: the system asks (WM_QUERYENDSESSION), the
        # program does not hold the session up, and on WM_ENDSESSION it closes its window and
        # web view and ends, without first asking the page.
        run = Run(self, {"steps": [{"act": "end_session"}]})
        self.assertEqual(run.program.wait(timeout=WAIT), 0, run.stderr_text())
        log = run.log()
        ended = run.log("end_session")
        self.assertEqual(len(ended), 1, log)
        self.assertEqual(ended[0]["query_answer"], True, ended[0])
        self.assertEqual(len(run.log("controller_closed")), 1, log)
        # The page was not asked: no navigation after the first, no script run in it.
        self.assertEqual(len(run.log("navigate")), 1, log)
        self.assertEqual(run.log("execute_script"), [], log)
        acts = [entry["act"] for entry in log]
        # The web view was closed while the program handled WM_ENDSESSION (the double logs the
        # act once the messages have been answered).
        self.assertLess(acts.index("controller_closed"), acts.index("end_session"))
        self.assertEqual(run.log("not_implemented"), [])


MAIN_TITLE = "Kalmora Admin"
# The program's own question when the page objects to being left, and its two buttons (as
# shown, without the access key marks).
QUESTION_TITLE = "Seite verlassen?"
QUESTION_TEXT = ("Diese Seite fragt, ob Sie sie wirklich verlassen m\u00f6chten. Nicht gespeicherte "
                 "Eingaben gehen dabei verloren.")
STAY = "Auf der Seite bleiben"
LEAVE = "Verlassen"


def shown(text):
    """A control's text as the user reads it: '&' access key marks left out."""
    out, i = [], 0
    while i < len(text):
        if text[i] == "&" and i + 1 < len(text):
            i += 1
        out.append(text[i])
        i += 1
    return "".join(out)


class Closing(unittest.TestCase):
    """Closing the window asks the page: WebView2 runs before-unload handlers only when the page
    is navigated away, so the program navigates it away and shows its own question when the
    page objects. Each row: the page's handler and the user's answer, the way the window is
    closed; what must follow: the question shown (its texts as the user sees them) or not, the
    window kept or gone, the program's exit code."""

    # The page's handler (the double's before_unload) and what the user answers.
    HANDLERS = [
        ("no handler", "none", None),
        ("handler, the user stays", "asks", "stay"),
        ("handler, the user leaves", "asks", "leave"),
        ("handler that never returns", "loops", None),
    ]
    # The close button of the title bar, and WindowAction::Close through the entry of the
    # window's menu bar (the menu facility's default menu, installed by the page; its rid is
    # the page's first resource). The bar numbers its entries from 1 in order, so its first,
    # File's "Close Window", is command 1 (Wine reads no menu of another process, so the entry
    # cannot be looked up by its text); were it another entry, no question would show.
    WAYS = [
        ("close button", []),
        ("WindowAction::Close", [
            {"act": "web_message", "source": HOSTED, "text": call(1, "menu.create_default", {})},
            {"act": "web_message", "source": HOSTED,
             "text": call(2, "menu.set_as_window_menu", {"rid": 1})},
        ]),
    ]

    def close(self, run, way):
        if way == "close button":
            action = ("sysclose", MAIN_TITLE)
        else:
            action = ("command", MAIN_TITLE, "1")
        run.wait_for(lambda: run.desktop.run(wine_desktop.ARGS.probe, *action).returncode == 0,
                     "%s of the main window" % way)

    def question(self, run):
        """The question the program shows, read once it is there."""
        seen = []

        def read():
            probe = run.desktop.run(wine_desktop.ARGS.probe, "read", QUESTION_TITLE)
            if probe.returncode == 0:
                seen.append(json.loads(probe.stdout))
            return bool(seen)
        run.wait_for(read, "the question")
        return seen[0]

    def answer(self, run, button):
        run.wait_for(lambda: run.desktop.run(wine_desktop.ARGS.probe, "press", QUESTION_TITLE,
                                             button).returncode == 0,
                     "the answer %r" % button)

    def check_question(self, dialog):
        self.assertEqual(dialog["title"], QUESTION_TITLE)
        texts = [shown(c["text"]) for c in dialog["children"]]
        buttons = [shown(c["text"]) for c in dialog["children"] if c["class"].lower() == "button"]
        self.assertEqual(buttons, [STAY, LEAVE], dialog)
        self.assertIn(QUESTION_TEXT, texts, dialog)

    def test_the_page_is_asked_and_only_the_user_or_a_silent_page_lets_the_window_go(self):
        for handler_name, handler, user in self.HANDLERS:
            for way, steps in self.WAYS:
                with self.subTest(handler=handler_name, way=way):
                    self.check_case(handler, user, way, steps)

    def check_case(self, handler, user, way, steps):
        run = Run(self, {"before_unload": handler, "steps": steps})
        run.wait_steps_done()
        if steps:
            # The menu bar is in place: both calls were answered without an error.
            self.assertEqual([a.get("ok") for a in run.answers()], [True, True], run.answers())
        self.close(run, way)
        if user == "stay":
            self.check_question(self.question(run))
            self.answer(run, STAY)
            run.wait_for(lambda: run.log("script_dialog"), "the answer reaching the page")
            self.assertEqual(run.log("script_dialog")[0]["accepted"], False)
            # The window stays: it is there to be closed again, which asks again.
            self.assertIsNone(run.program.poll(), run.stderr_text())
            self.assertEqual(run.log("controller_closed"), [], run.log())
            self.close(run, way)
            self.check_question(self.question(run))
            self.answer(run, LEAVE)
        elif user == "leave":
            self.check_question(self.question(run))
            self.answer(run, LEAVE)
        # A page without a handler, one that lets go, and one that never answers (after the
        # deadline) all end the program with 0.
        self.assertEqual(run.program.wait(timeout=WAIT), 0, run.stderr_text())
        log = run.log()
        # The page was asked by navigating it away, once per close.
        closes = 2 if user == "stay" else 1
        self.assertEqual([n["uri"] for n in run.log("navigate")][1:], ["about:blank"] * closes,
                         log)
        answers = [d["accepted"] for d in run.log("script_dialog")]
        self.assertEqual(answers, {"stay": [False, True], "leave": [True]}.get(user, []), log)
        leaving = run.log("before_unload")
        self.assertEqual([e["handler"] for e in leaving], [] if handler == "none" else
                         [handler] * closes, log)
        # The engine's own dialog is never shown: the question is the program's.
        self.assertFalse(any(e.get("default_dialog_shown") for e in leaving), log)
        # Nobody else saw the page's address change: the close navigation is the host's.
        self.assertEqual(run.desktop.user.handled(), [])
        self.assertEqual(len(run.log("controller_closed")), 1, log)
        self.assertEqual(run.log("not_implemented"), [])


# Where WebView2 and the program find the user's Downloads known folder (FOLDERID_Downloads):
# the folder set for the user, and the resolved path Wine notes down beside it when it reads it.
SHELL_FOLDER_KEYS = [
    r"HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders",
    r"HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders",
]
DOWNLOADS_ID = "{374DE290-123F-4565-9164-39C4925E467B}"


class DownloadsFolder:
    """Points the prefix's Downloads known folder at `path` for one run, and back afterwards.

    The prefix is shared with the other desktop tests, so the values it had are put back (or
    removed, where it had none) in the run's after_stop."""

    def __init__(self, path):
        self.path = path
        self.saved = {}

    def point(self, desktop):
        for key in SHELL_FOLDER_KEYS:
            found = desktop.run("reg", "query", key, "/v", DOWNLOADS_ID)
            self.saved[key] = None
            for line in found.stdout.splitlines():
                parts = line.strip().split(None, 2)
                if len(parts) == 3 and parts[0] == DOWNLOADS_ID:
                    self.saved[key] = (parts[1], parts[2])
        done = desktop.run("reg", "add", SHELL_FOLDER_KEYS[0], "/v", DOWNLOADS_ID, "/t",
                           "REG_SZ", "/d", windows_path(self.path), "/f")
        if done.returncode != 0:
            raise AssertionError("reg add failed: " + done.stderr)

    def restore(self, desktop):
        for key, saved in self.saved.items():
            if saved is None:
                desktop.run("reg", "delete", key, "/v", DOWNLOADS_ID, "/f")
            else:
                desktop.run("reg", "add", key, "/v", DOWNLOADS_ID, "/t", saved[0], "/d", saved[1],
                            "/f")


def download_run(test, folder, steps):
    where = DownloadsFolder(folder)
    return Run(test, {"steps": steps}, before_start=where.point, after_stop=where.restore)


class Downloads(unittest.TestCase):
    # (what the case is, the name the engine offers, the bytes, the file it must become);
    # "daten.txt" is there before with other bytes, which stay.
    EXISTING = ("daten.txt", b"ALTE DATEN, BLEIBEN")
    CASES = [
        ("a new name", "bericht.csv", b"Monat;Umsatz\r\nM\xe4rz;12\r\n", "bericht.csv"),
        ("a name that is taken", "daten.txt", bytes(range(256)) * 3, "daten (1).txt"),
        ("a name with path parts", "../berichte/plan.pdf", b"%PDF-1.4 plan", "plan.pdf"),
    ]
    CUT = ("abbruch.zip", 4000)

    def test_downloads_become_files_in_the_download_folder_through_a_partial_file(self):
        root = tempfile.mkdtemp(prefix="kalmora-downloads-")
        self.addCleanup(shutil.rmtree, root, True)
        folder = os.path.join(root, "Downloads")
        os.makedirs(folder)
        with open(os.path.join(folder, self.EXISTING[0]), "wb") as f:
            f.write(self.EXISTING[1])
        steps = [{"act": "download", "uri": "https://files.kalmora.de/%d" % i,
                  "suggested_name": offered,
                  "bytes_base64": base64.b64encode(data).decode("ascii")}
                 for i, (_, offered, data, _) in enumerate(self.CASES)]
        steps.append({"act": "download", "uri": "https://files.kalmora.de/cut",
                      "suggested_name": self.CUT[0], "size": self.CUT[1],
                      "outcome": "interrupted", "interrupt_reason": 14})
        run = download_run(self, folder, steps)
        run.wait_steps_done()
        expected = {saved: data for _, _, data, saved in self.CASES}
        expected[self.EXISTING[0]] = self.EXISTING[1]

        starts = {entry["uri"]: entry for entry in run.log("download_starting")}
        for i, (case, offered, data, saved) in enumerate(self.CASES):
            with self.subTest(case):
                start = starts["https://files.kalmora.de/%d" % i]
                # The engine's own download UI is hidden and its default path not used ...
                self.assertTrue(start["default_path"].startswith(windows_path(folder) + "\\"),
                                start)
                self.assertEqual((start["handled"], start["cancel"], start["path_put"]),
                                 (True, False, True), start)
                # ... but the tracker's partial file, empty and the download's own: never a
                # file that was there.
                partial = start["result_file_path"]
                self.assertTrue(partial.startswith(windows_path(folder) + "\\"), partial)
                self.assertTrue(partial.endswith(".part"), partial)
                self.assertEqual(start["existing_bytes"], 0, start)

        def settled():
            return set(os.listdir(folder)) == set(expected)
        run.wait_for(settled, "the finished files and no partial file")
        for case, _, data, saved in self.CASES:
            with self.subTest(case):
                with open(os.path.join(folder, saved), "rb") as f:
                    self.assertEqual(f.read(), data)
        with open(os.path.join(folder, self.EXISTING[0]), "rb") as f:
            self.assertEqual(f.read(), self.EXISTING[1], "the file that was there changed")
        # Nothing reached outside the folder.
        self.assertEqual(sorted(os.listdir(root)), ["Downloads"])

        # The interrupted download went to its partial file and left nothing.
        cut = starts["https://files.kalmora.de/cut"]
        self.assertTrue(cut["result_file_path"].endswith("\\%s.part" % self.CUT[0]), cut)
        ended = [e for e in run.log("download_state") if e["uri"].endswith("/cut")]
        self.assertEqual([(e["state"], e["interrupt_reason"]) for e in ended],
                         [("interrupted", 14)])
        self.assertGreater(ended[0]["bytes_received"], 0)
        self.assertEqual(run.log("not_implemented"), [])
        self.assertEqual(run.log("no_interface"), [])
        self.assertIsNone(run.program.poll(), run.stderr_text())

    def test_a_download_is_cancelled_where_no_partial_file_can_be_made(self):
        root = tempfile.mkdtemp(prefix="kalmora-downloads-")
        self.addCleanup(shutil.rmtree, root, True)
        # The known folder names a file, so no folder can be made there.
        blocked = os.path.join(root, "Downloads")
        with open(blocked, "wb") as f:
            f.write(b"no folder")
        run = download_run(self, blocked, [
            {"act": "download", "uri": "https://files.kalmora.de/x", "suggested_name": "x.bin",
             "size": 10}])
        run.wait_steps_done()
        start = run.log("download_starting")
        self.assertEqual(len(start), 1, run.log())
        self.assertTrue(start[0]["default_path"].startswith(windows_path(blocked) + "\\"),
                        start[0])
        self.assertEqual((start[0]["handled"], start[0]["cancel"], start[0]["path_put"]),
                         (True, True, False), start[0])
        ended = run.log("download_state")
        self.assertEqual([(e["state"], e["interrupt_reason"], e["bytes_received"]) for e in ended],
                         [("interrupted", 26, 0)])
        self.assertEqual(sorted(os.listdir(root)), ["Downloads"])
        with open(blocked, "rb") as f:
            self.assertEqual(f.read(), b"no folder")
        self.assertIsNone(run.program.poll(), run.stderr_text())


if __name__ == "__main__":
    wine_desktop.main()
