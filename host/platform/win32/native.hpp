// The Windows backend's application state: port::Native on a Win32 message loop and WebView2.
//
// Contract: one Native per App, made by port::create_app on the thread that then runs the
// loop (a single-threaded COM apartment) and alive until the App goes; `state` outlives it.
// Everything here is touched on that thread only, except `AnswerChannel`, which bridge answers
// given on other threads use to reach it. Windows are held by label; each WebWindow owns its
// top-level window, the web view's controller and web view, its event subscriptions and its
// menu bar, and gives all of them up when its window is destroyed (the user closed it, or the
// application ends). Handles and COM references are held by RAII owners only.
//
// Files: app_win32.cpp (application, loop, posting), web_context.cpp (environment, profile,
// local origin; its options in environment_options.cpp), web_window.cpp (windows and their web
// views), bridge_handler.cpp (the bridge's web messages and answers), downloads_win32.cpp (the
// engine's downloads, to the core's tracker), windows_win32.cpp, menus_win32.cpp,
// notification_win32.cpp, desktop_win32.cpp (the port's other sections).
#pragma once

#include <windows.h>

#include <WebView2.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/app_state.hpp"
#include "core/app/new_window_rule.hpp"
#include "core/app/page_failures.hpp"
#include "core/app/popup_window.hpp"
#include "core/app/window_close.hpp"
#include "core/app/window_options.hpp"
#include "core/download/downloads.hpp"
#include "platform/win32/com_apartment.hpp"
#include "platform/win32/com_ptr.hpp"
#include "platform/win32/hresult_text.hpp"
#include "platform/win32/unique_handle.hpp"
#include "port.hpp"

namespace host::win32 {

struct WindowDestroyer {
    void operator()(HWND window) const noexcept { ::DestroyWindow(window); }
};
using UniqueWindow = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDestroyer>;

struct MenuDestroyer {
    void operator()(HMENU menu) const noexcept { ::DestroyMenu(menu); }
};
using UniqueMenu = std::unique_ptr<std::remove_pointer_t<HMENU>, MenuDestroyer>;

// One event subscription of a web view; removed when dropped.
class Subscription {
  public:
    explicit Subscription(std::function<void()> remove) : remove_(std::move(remove)) {}
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    Subscription(Subscription&& other) noexcept : remove_(std::exchange(other.remove_, nullptr)) {}
    Subscription& operator=(Subscription&&) = delete;
    ~Subscription() {
        if (remove_) remove_();
    }

  private:
    std::function<void()> remove_;
};

// Where the answers of bridge calls go: shared by a Native and every answer it handed out, so
// that an answer given late, or on another thread, finds out whether the application is still
// there. `app` is cleared (on the loop's thread) when the Native goes.
struct AnswerChannel {
    HWND dispatcher = nullptr;
    DWORD loop_thread = 0;
    std::atomic<port::Native*> app{nullptr};
};

class ScriptDialog;  // window_closing.hpp

// A window of the application with its web view.
struct WebWindow {
    WebWindow() = default;
    WebWindow(const WebWindow&) = delete;
    WebWindow& operator=(const WebWindow&) = delete;
    WebWindow(WebWindow&&) = delete;
    WebWindow& operator=(WebWindow&&) = delete;
    ~WebWindow();

    port::Native* app = nullptr;
    std::string label;
    std::uint64_t serial = 0;  // tells this window from a later one of the same label
    UniqueWindow window;
    ComPtr<ICoreWebView2Controller> controller;
    ComPtr<ICoreWebView2> view;
    std::vector<Subscription> subscriptions;  // dropped before the web view

    std::function<bool(const url::Url&)> on_navigation;
    std::optional<NewWindowRule> new_windows;  // set with the window
    std::function<std::string(std::string_view)> recovery_page;
    std::function<std::string(const url::Url&, LoadError)> load_error_page;
    std::optional<host::LogicalSize> min_inner_size;
    std::string first_address;  // what the web view loads once its scripts are in place
    // The document-start scripts, in the core's order: every web view of the window gets them.
    std::shared_ptr<const std::vector<std::wstring>> scripts;
    // The engine address of the latest committed document that is not the local origin's.
    std::string address;
    // Counts the documents the web view committed; bridge answers go only to the document
    // whose call they answer.
    std::uint64_t document = 0;
    std::uint64_t committed_navigation = 0;
    PageFailures failures;
    std::optional<std::string> recovery_document;    // served at kRecoveryPath once shown
    std::optional<std::string> load_error_document;  // served at kLoadErrorPath once shown
    // The main frame's latest target the handler let go ahead, and its navigation.
    std::string allowed_target;
    std::uint64_t allowed_navigation = 0;
    // The main frame's navigations the handler refused, until each ends (navigation id and
    // address, the latest kRefusedKept): the resource filter answers their document requests
    // itself, so that a request that left before the decision never reaches the network.
    static constexpr std::size_t kRefusedKept = 32;
    std::deque<std::pair<std::uint64_t, std::string>> refused_documents;

    bool fullscreen = false;
    WINDOWPLACEMENT placement_before_fullscreen{};
    LONG_PTR style_before_fullscreen = 0;

    UniqueMenu menu_bar;
    std::map<UINT, std::function<void()>> menu_actions;  // command id -> entry of the menu bar

    // Closing (window_closing.hpp): the core's sequence, the deadline's attempt, the
    // navigation that takes the page away to run its before-unload handlers, and the page's
    // script dialog the host is showing, answered "cancel" when dropped.
    LeaveQuestion leave_question;
    WindowClose closing;
    std::uint64_t deadline_attempt = 0;
    bool close_navigation_pending = false;  // asked for, its start not reported yet
    std::optional<UINT64> close_navigation;
    std::unique_ptr<ScriptDialog> script_dialog;

    // A popup window (web_window.cpp): the label of the application window it belongs to, the
    // title it shows while its page has none, and, until its web view is put as the new
    // window of the page's request, that request and its deferral (completed when dropped).
    bool popup = false;
    std::string opener;
    std::wstring title;
    ComPtr<ICoreWebView2NewWindowRequestedEventArgs> new_window_request;
    ComPtr<ICoreWebView2Deferral> new_window_deferral;
};

// Runs `task` on the loop's thread, through the dispatcher window; false when it could not be
// posted (the task is then dropped).
bool post_task(HWND dispatcher, std::function<void()> task);

inline constexpr wchar_t kWindowClass[] = L"HostWindow";
inline constexpr wchar_t kDispatcherClass[] = L"HostDispatcher";
inline constexpr int kAppIconResource = 32512;

}  // namespace host::win32

namespace host::port {

struct Native {
    explicit Native(AppState& owner) : state(owner) {}
    Native(const Native&) = delete;
    Native& operator=(const Native&) = delete;
    Native(Native&&) = delete;
    Native& operator=(Native&&) = delete;
    ~Native();

    AppState& state;
    win32::ComApartment apartment;
    HINSTANCE instance = nullptr;
    win32::UniqueModule loader;      // WebView2Loader.dll, from beside the executable
    win32::UniqueWindow dispatcher;  // message-only window: posted tasks and bridge answers
    // This process is the application's one instance: its mutex, and the message-only window
    // later starts ask to show the running window (single_instance.cpp).
    win32::UniqueHandle instance_mutex;
    win32::UniqueWindow instance_window;
    std::shared_ptr<win32::AnswerChannel> answers = std::make_shared<win32::AnswerChannel>();
    win32::ComPtr<ICoreWebView2Environment> environment;  // made when the loop starts
    std::unique_ptr<port::Notifier> profile_notifier;     // says an unwritable profile
    bool legacy_filter_said = false;  // the engine's lack of ICoreWebView2_22 was reported
    // The browser process exited and a new environment is being made (web_window.cpp).
    bool engine_restarting = false;
    std::map<std::string, std::unique_ptr<win32::WebWindow>, std::less<>> windows;
    std::uint64_t next_serial = 1;
    PopupLabels popup_labels;          // "popup-<n>" (web_window.cpp)
    std::optional<HostError> failure;  // why the loop was ended early
    // The engine's downloads; made with the first one (downloads_win32.cpp).
    std::unique_ptr<download::Downloads> downloads;
    std::uint64_t next_download_id = 1;

    [[nodiscard]] win32::WebWindow* window(std::string_view label) const;
    // The window of that label, if it is still the one with that serial.
    [[nodiscard]] win32::WebWindow* window(std::string_view label, std::uint64_t serial) const;
    // Ends the loop with `error` as the outcome of `run`.
    void fail(HostError error);
};

}  // namespace host::port

namespace host::win32 {

// The WebView2 environment of the application's profile (user data under
// %LOCALAPPDATA%\<identifier>), made through the loader's entry point with the options of
// environment_options.hpp (the local origin's custom scheme); `done` gets it, or the failure
// (with its cause: no runtime, an engine running on the profile with other options), on the
// loop's thread once the engine has answered.
void create_environment(
    port::Native& app,
    std::function<void(std::expected<ComPtr<ICoreWebView2Environment>, HostError>)> done);

// Serves the local origin (every URL of its scheme, from every request source; other hosts of
// the scheme are refused), and the window's recovery and load error pages, to the web view of
// `window`; and answers the document requests of the main frame's refused navigations with
// 403 (refused_documents).
[[nodiscard]] HRESULT serve_local_origin(WebWindow& window);

// The bridge's end in the web view of `window`: web messages of its top-level documents to
// host::dispatch_call, answers back as web messages (bridge_handler.cpp).
[[nodiscard]] HRESULT attach_bridge(WebWindow& window);

// The web view's downloads go to the core's tracker (`Native::downloads`), where the engine
// offers them to the host (downloads_win32.cpp).
void watch_downloads(WebWindow& window);

// The web view's bounds follow the window's client area.
void fit_web_view(WebWindow& window);

// Runs the command of the window's menu bar with that id (menus_win32.cpp).
void run_menu_command(WebWindow& window, UINT command);

// The engine's text (from CoTaskMemAlloc) as UTF-8, taking ownership; lone surrogates
// become U+FFFD.
[[nodiscard]] std::string take_engine_text(LPWSTR text);

inline constexpr std::string_view kRecoveryPath = "/.host-recovery";
inline constexpr std::string_view kLoadErrorPath = "/.host-load-error";

}  // namespace host::win32
