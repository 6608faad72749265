// A backend for tests: the whole port (port.hpp) on plain data, with no display.
//
// Contract: `port::Native` here is a scene the test sets up (windows, web views, monitors,
// pointer) and a record of what the core asked of the platform (scripts run, window
// actions, edit commands, menus shown, tasks posted, quit). Process-wide parts record into
// `fake::desktop()`. Linking this file instead of a real backend makes the core testable
// without a display, and shows that the port is complete.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "port.hpp"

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

    AppState* state = nullptr;  // the application's, when made by create_app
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

    // Runs the posted tasks, also those they post.
    void run_posted();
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
