// A backend for tests: the whole port (port.hpp) on plain data, with no display.
//
// Contract: `port::Native` here is a scene the test sets up (windows, web views, monitors,
// pointer) and a record of what the core asked of the platform (scripts run, window
// actions, edit commands, menus shown, tasks posted, quit). Process-wide parts record into
// `fake::desktop()`. Linking this file instead of a real backend makes the core testable
// without a display, and shows that the port is complete.
//
// A Native made by `create_app` also models the engine of the windows `create_window`
// makes, for the port's duties: a load asks the navigation handler (before its request when
// the window's scope holds the address back, else before its document is shown), serves the
// local origin from the local content (other hosts of the scheme fail), commits a document
// that runs the host's and then the window's document-start scripts (top frame: all; its
// one child frame: those not main-frame-only), reports commits and the view's end to the
// core, applies the new-window rule and the crash and hang rule, and lets a page without
// before-unload handlers go when asked to close. A test plays the page in `on_document`.
// Its engine runs no script and delivers no bridge answers.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/app/page_failures.hpp"
#include "core/app/window_options.hpp"
#include "port.hpp"

namespace host {
struct AppState;
}

namespace host::port {

struct Native {
    struct View {
        std::string window;
        Bounds bounds;
    };
    struct Script {
        std::string web_view;
        std::string text;
    };
    struct Popup {
        std::string window;
        std::vector<MenuEntry> entries;
        std::optional<Point> at;
    };

    std::map<std::string, WindowInfo, std::less<>> windows;
    std::map<std::string, View, std::less<>> views;
    std::vector<Monitor> screens;
    std::optional<Point> pointer;

    std::vector<Script> scripts;
    std::vector<std::pair<std::string, WindowAction>> actions;
    std::vector<std::string> destroyed;  // windows destroyed without asking, in order
    std::vector<std::pair<std::string, EditCommand>> edits;
    std::vector<std::string> devtools;
    std::map<std::string, std::vector<MenuEntry>, std::less<>> menu_bars;
    std::vector<Popup> popups;
    std::vector<std::function<void()>> posted;
    bool quit = false;

    // One document the engine committed.
    struct Document {
        std::string web_view;
        std::string address;
        std::vector<std::string> top_scripts;    // run in the top frame, in order
        std::vector<std::string> child_scripts;  // run in its child frame, in order
        std::optional<std::string> content;      // what the local origin served
    };
    // The engine's page of a web view `create_window` made.
    struct Page {
        WindowOptions options;
        PageFailures failures;
        std::string address;  // the latest committed web or local address, not a recovery page
    };

    AppState* state = nullptr;  // set by create_app: the engine model is on
    std::map<std::string, Page, std::less<>> pages;
    std::vector<Document> documents;    // every committed document, in order
    std::vector<std::string> requests;  // web addresses the engine sent a request for
    std::uint64_t next_popup = 1;
    std::function<void(Native&, const Document&)> on_document;

    // Runs the posted tasks, also those they post.
    void run_posted();

    // Engine events of a page.
    void load(std::string_view web_view, std::string_view address);
    void page_ended(std::string_view web_view);
    void page_unresponsive(std::string_view web_view);
    void request_window(std::string_view web_view, std::string_view address, bool gesture);

  private:
    void commit(std::string_view web_view, std::string address, std::optional<std::string> content);
    void act(std::string_view web_view, FailureAction action);
};

}  // namespace host::port

namespace fake {

struct Desktop {
    std::vector<host::port::Notification> notifications;
    // The identity (application id, name) each notifier was made for, in order.
    std::vector<std::pair<std::string, std::string>> notifiers;
    std::vector<std::string> opened;
    std::vector<std::vector<std::string>> revealed;
};

Desktop& desktop();

}  // namespace fake
