// The backend port: every native operation the host core needs from a platform.
//
// Contract: a platform backend implements exactly the functions declared here (and defines
// `host::port::Native`, its private per-application state); nothing else in host/ knows
// the platform. The core (host/core/) keeps the public objects and all logic: the
// application and its state (core/app/app_state.hpp), command dispatch, the facilities'
// command tables, argument reading, answers and limits. A backend is native glue only.
//
// Objects are addressed by label: a window and the one web view it holds share the label
// the window was created with. A label that names nothing (never created, or already
// destroyed) makes a query answer "nothing" and an action do nothing.
//
// Threads: every function with a `Native&` runs on the event loop's thread, and so does
// every call the backend makes into the core (section "Calls into the core"), except the
// answers of bridge calls, which any thread may give. Functions without a `Native&` are
// process-wide and may be called before an application exists.
//
// Errors come back as values; no function here throws across a native callback, prints
// or ends the process. Pixel values are physical pixels (logical pixels times the scale
// factor) unless a name says otherwise.
//
// What a backend must carry out when it creates a window (`create_window`), besides the
// window itself:
//  - document-start scripts: `AppState::host_scripts()` and then the window's
//    `init_scripts`, each at the creation of every document the script's frame flag
//    allows (`main_frame_only`; a backend whose engine also runs such scripts in child
//    frames makes the script check that it is in the top frame itself), in the isolated
//    script world the script names (empty: the page's own world);
//  - the host end of its bridge transport (`bridge_transport()`): reachable only from the
//    transport's world of top-level documents, its messages (core/bridge/posted_call.hpp;
//    the caller's address is what the transport read in an isolated world, or what the
//    engine reports as the message's source) go to `host::dispatch_call` with the window's
//    label as caller, and each call is answered through the core's `bridge::AnswerOnce`
//    (core/bridge/answer_once.hpp) with a sink of the backend that reaches the loop from any
//    thread and hands the answer to the calling document's transport while it is there;
//  - the navigation hook: every main-frame navigation is passed to
//    `WindowOptions::on_navigation` before its document is shown (a backend that can
//    cancel a navigation at its start does so there), child frames never; with a
//    `navigation_scope`, main-frame web navigations outside it are held back before any
//    request is made when the engine can (content rules, request filters);
//  - the local origin: requests to `kLocalScheme://kLocalHost/<path>` are answered from
//    `AppContext::local_content` (core/app/local_content.hpp), every other host of that
//    scheme fails; an engine without custom schemes serves it through its resource-request
//    filter under an address of its choosing, and reports that address as the page's;
//  - the crash policy of WindowOptions (one reload, then the recovery page);
//  - `AppState::web_view_created(label)` once the web view exists (also for a window the
//    backend opens itself), `AppState::document_committed(label)` whenever the web view
//    commits a new main-frame document, and `AppState::web_view_gone(label)` when the web
//    view is destroyed with its window (the core then takes the label as free);
//  - the close sequence of core/app/window_close.hpp: the window's own close button and
//    WindowAction::Close ask the page first (its before-unload handlers, then
//    `WindowOptions::leave_question` when the page objects), a page that does not answer in
//    kPageAnswerTime does not keep the window, and `destroy_window` asks nobody. A page's
//    own script asking to close its top-level window does not close it.
//
// The session's end (the desktop logs out, the program is told to stop) reaches the core as
// `AppState::end_session()`; a backend calls it from the platform's notice (signals, the
// session manager, end-session messages) on the loop's thread.
//
// Files of a backend (see host/README.md): platform/<name>/native.hpp defining
// `port::Native`, and the sources that implement the sections below.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/host_error.hpp"
#include "core/app/manifest.hpp"
#include "core/app/page_script.hpp"
#include "core/app/window_options.hpp"
#include "core/facilities/directories.hpp"
#include "core/facilities/image_data.hpp"

namespace host {
struct AppState;
}

namespace host::port {

// The address of the local origin: kLocalScheme://kLocalHost/.
inline constexpr std::string_view kLocalScheme = "localapp";
inline constexpr std::string_view kLocalHost = "host";

// The backend's per-application state; defined by the backend.
struct Native;
// Frees a Native; defined by the backend.
struct NativeDeleter {
    void operator()(Native* native) const;
};
using NativePtr = std::unique_ptr<Native, NativeDeleter>;

struct Point {
    std::int64_t x = 0;
    std::int64_t y = 0;
};

struct Extent {
    std::int64_t width = 0;
    std::int64_t height = 0;
};

struct Monitor {
    std::optional<std::string> name;  // the model name, when the system knows it
    Point position;
    Extent size;
    Point work_position;  // the part not taken by panels and docks
    Extent work_size;
    double scale_factor = 1;
};

// One snapshot of a window's state.
struct WindowInfo {
    Point inner_position;  // of the client area, on the screen
    Point outer_position;  // of the frame
    Extent inner_size;
    Extent outer_size;
    double scale_factor = 1;
    std::string title;
    bool dark_theme = false;
    bool fullscreen = false;
    bool minimized = false;
    bool maximized = false;
    bool focused = false;
    bool decorated = true;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool visible = false;
    bool enabled = true;
    bool always_on_top = false;
    std::optional<Monitor> monitor;  // the monitor that shows most of it
};

enum class WindowAction { Minimize, ToggleMaximize, ToggleFullscreen, Close };

struct WebViewInfo {
    std::string label;
    std::string window_label;
};

// A web view's place in its window's client area and its size.
struct Bounds {
    Point position;
    Extent size;
};

enum class EditCommand { Copy, Cut, Paste, SelectAll, Undo, Redo };

// A keyboard shortcut; `key` is a key name the backend accepted (`is_key_name`).
struct Accelerator {
    bool control = false;
    bool shift = false;
    bool alt = false;
    bool super = false;
    std::string key;
};

// One entry of a native menu, as the core built it (bounded in depth and size). The
// backend shows it and calls `on_activate` when the user picks a plain or check entry.
struct MenuEntry {
    enum class Kind { Item, Check, Submenu, Separator };
    Kind kind = Kind::Item;
    std::string text;
    bool enabled = true;
    bool checked = false;
    std::optional<Accelerator> accelerator;
    std::shared_ptr<const facilities::RgbaImage> icon;
    std::vector<MenuEntry> children;  // submenus only
    std::function<void()> on_activate = {};
};

struct Notification {
    std::string title;  // valid UTF-8
    std::string body;   // valid UTF-8, plain text
    // A notification with the same non-empty tag as one shown before replaces it.
    std::string tag = {};
    // 0 to 100: the notification shows this much progress, where the desktop can.
    std::optional<int> progress = {};
    // When set, the user can activate the notification (click it); this then runs on the
    // loop's thread.
    std::function<void()> on_activate = {};
};

// ---- application and event loop ------------------------------------------------------------

// Refuses an identifier the platform does not take, and any manifest setting this backend
// does not carry out beyond those the core refuses for every backend. Called by
// AppBuilder::build before anything native exists.
[[nodiscard]] std::expected<void, HostError> check_support(const AppManifest& manifest);

// Makes the native application for `state` (opens the display, the process's identity).
// `state` outlives it. Nothing runs until `run`.
[[nodiscard]] std::expected<NativePtr, HostError> create_app(AppState& state);

// Runs the event loop until the last window has closed or `quit`. Once the loop is ready
// the backend creates the profile's web context (with the local origin) and then calls
// `AppState::run_setup()` once; a failure of either ends the loop and comes back here.
// Otherwise answers the loop's exit status.
[[nodiscard]] std::expected<int, HostError> run(Native& native);
void quit(Native& native);
// Runs `task` on the loop's thread once it is idle.
void post(Native& native, std::function<void()> task);

// The web engine's version, "<major>.<minor>.<micro>"; how the program is delivered
// ("deb", "msi", ...).
[[nodiscard]] std::string engine_version();
[[nodiscard]] std::string bundle_type();

// The bridge's transport: the backend's page script that carries the page's calls to the
// host (it posts the form of core/bridge/posted_call.hpp) and hands the answers back, main
// frame only, with the script world it runs in (empty: the page's own world, for an engine
// without isolated worlds). The core adds it before every other host script.
[[nodiscard]] PageScript bridge_transport();

// ---- one instance per user -------------------------------------------------------------------

enum class InstanceClaim {
    first,            // none ran: this process is the instance and answers later starts
    shown_elsewhere,  // the running instance answered that it shows its window: end this one
    unanswered,       // one runs but did not answer within the time given: run on its own
};

// Makes this process the application's one instance for its user, or asks the instance that
// runs to show its window (raised, focused, restored when minimised). The later start passes
// nothing else; the running instance checks that the asking process is of the same user. Costs
// the first start no bus and no waiting. Called by `AppState`'s owner before `run`.
[[nodiscard]] InstanceClaim claim_instance(Native& native, std::chrono::milliseconds timeout);

// ---- windows and web views -------------------------------------------------------------------

// Creates a window with its web view and loads `options.url` (see the list above). The core
// has checked that the label is not empty, not in use (it keeps the live windows' labels,
// `AppState::window_labels`) and the inner size not empty.
[[nodiscard]] std::expected<void, HostError> create_window(Native& native, WindowOptions options);
[[nodiscard]] std::optional<WindowInfo> window_info(Native& native, std::string_view label);
// Close asks the page first, as the window's close button does (see above).
void window_action(Native& native, std::string_view label, WindowAction action);
// Destroys the window and its web view now, without asking the page; an open leave question
// goes with it.
void destroy_window(Native& native, std::string_view label);

[[nodiscard]] std::vector<WebViewInfo> web_views(Native& native);
[[nodiscard]] std::optional<Bounds> web_view_bounds(Native& native, std::string_view label);
// Opens the engine's developer tools for the web view, or closes them when open.
void toggle_devtools(Native& native, std::string_view label);
void edit_command(Native& native, std::string_view label, EditCommand command);
// Runs `script` in the page's own world of the web view's top-level document, fire and
// forget.
void evaluate_script(Native& native, std::string_view label, const std::string& script);

// ---- monitors and pointer ---------------------------------------------------------------------

[[nodiscard]] std::vector<Monitor> monitors(Native& native);
// The primary monitor; the first one where the system names none.
[[nodiscard]] std::optional<Monitor> primary_monitor(Native& native);
// The pointer on the screen; nothing without a pointer device.
[[nodiscard]] std::optional<Point> cursor_position(Native& native);

// ---- menus ------------------------------------------------------------------------------------

// Whether the platform knows the key name ("q", "F5", "Delete", ...).
[[nodiscard]] bool is_key_name(std::string_view key);
// Shows `entries` as a context menu of the window at `at` (in the window's client area;
// default: at the pointer). Fails when the window is not shown.
[[nodiscard]] std::expected<void, std::string> popup_menu(Native& native, std::string_view window,
                                                          std::vector<MenuEntry> entries,
                                                          std::optional<Point> at);
// Puts `entries` as the menu bar above the window's web view, replacing an earlier one.
void set_menu_bar(Native& native, std::string_view window, std::vector<MenuEntry> entries);

// ---- desktop services -------------------------------------------------------------------------

// The desktop's notification service for this process. `show` hands one notification to the
// desktop and returns without waiting; the desktop attributes it to `application_id` (the
// manifest's identifier: the name of the desktop entry, the toasts' AppUserModelID) and names
// the sender `application_name` (the manifest's product name) where it shows one.
class Notifier {
  public:
    virtual ~Notifier() = default;
    virtual void show(Notification notification) = 0;
};
[[nodiscard]] std::unique_ptr<Notifier> create_notifier(std::string_view application_id,
                                                        std::string_view application_name);

// Asks the desktop to open `uri` with its default program; never runs a shell.
[[nodiscard]] std::expected<void, HostError> open_with_default(std::string_view uri);
// Shows the items (absolute paths) in the file manager; `done` gets the outcome on the
// loop's thread, possibly later.
void reveal_items(const std::vector<std::string>& paths,
                  std::function<void(std::expected<void, std::string>)> done);

// The user's directories, and the process's current directory.
[[nodiscard]] facilities::BaseDirectories base_directories();
[[nodiscard]] std::string current_directory();

// ---- dialogs ------------------------------------------------------------------------------------

// A modal message box with one button, shown before or without any window (for example when
// the web engine is missing); returns when it is closed. A backend without a display does
// nothing.
void message_box(std::string_view title, std::string_view text);

}  // namespace host::port
