// Windows with one web view each: the top-level window, its web view, the document-start
// scripts, the navigation hook and the crash policy.
//
// The window is per-monitor DPI aware: its client area has the asked logical size at the DPI
// of the monitor it opens on (the primary one), centred on that monitor's work area when asked
// (window_geometry.hpp); WM_GETMINMAXINFO keeps the minimum client size at the window's
// current DPI, and WM_DPICHANGED moves it to the rectangle the system suggests. The web view
// covers the client area and follows it on WM_SIZE.
//
// The web view is made once the window exists (the engine answers later). Then, in this
// order: settings, event handlers, the local origin's resource filter, the document-start
// scripts one after the other (each waits for the engine to take the one before, so that they
// run in the core's order: the host's scripts, then the window's), and last the first address.
// WebView2 runs document-start scripts in child frames as well, so each main-frame-only script
// is wrapped in a top-frame test (script_guard.hpp). A window whose web view cannot be made
// ends the application with that failure.
//
// Navigation: NavigationStarting of the web view comes for main-frame navigations only
// (redirects included, each with its target); each target goes to the window's navigation
// handler as the engine reports it, and a refused one is cancelled there. Its GET may have
// left already; the resource filter answers it (refused_documents, web_context.cpp) so that it
// never reaches the network. Child frames raise other events, which are not subscribed.
//
// New windows: WebView2 raises NewWindowRequested for window.open and links or forms with a
// target, from the main frame and from child frames alike, and leaves popup blocking to the
// host. The core's new-window rule decides each request from its address and IsUserInitiated;
// the frame it came from plays no part. Every request is marked handled, so the engine never
// opens a window of its own. An address the rule hands off goes to the navigation handler
// (which hands a refused address to the default browser) from a task on the loop, never inside
// the engine's event: the shell may show UI there.
//
// Popups: a request the rule answers with a popup is deferred (GetDeferral), and from a task
// on the loop a window of the application's own is made for it, owned by the application
// window the opener belongs to (a popup's popup belongs to that window too), placed by the
// core's rule from the request's window features within the work area of that window's
// monitor (popup_window.hpp). Its web view comes from the same environment (so the same
// profile), gets the opener's settings, handlers and document-start scripts, and is put as
// the request's NewWindow before the deferral completes; it is never navigated by the host:
// the engine loads the request's address into it, and window.opener and postMessage link it
// with its opener (put_NewWindow on the reference page of
// ICoreWebView2NewWindowRequestedEventArgs: the scripts are added and completed and the
// settings made before, the resource filters added after, and the web view "cannot be
// navigated"). The popup's label is "popup-<n>", which no grant of the access policy names,
// so its bridge calls are refused; its navigations go to the opener's handler and scope. A
// popup whose first address the handler refuses (handed to the default browser) closes: an
// empty window would be a dead end. Its title follows its page (DocumentTitleChanged),
// window.close() closes it (WindowCloseRequested), and it goes with the window it belongs
// to (the system destroys owned windows with their owner).
//
// Downloads go to the core's tracker, never to the engine's own download UI
// (downloads_win32.cpp).
//
// ContentLoading marks a new main-frame document (document_committed); NavigationCompleted does
// so for a successful navigation that raised no ContentLoading. A navigation the handler let go
// ahead that completes without success because the server could not be reached (the
// WebErrorStatus values of ICoreWebView2NavigationCompletedEventArgs::get_WebErrorStatus for
// names not resolved, refused, reset or timed-out connections and certificate errors) shows
// the window's load error page at the local origin; the engine's own error page is off then
// (ICoreWebView2Settings::put_IsBuiltInErrorPageEnabled). When the page's renderer ends
// or hangs for long (the core's PageFailures), the window loads its address again; a second
// failure soon after shows the recovery page at the local origin instead.
//
// Closing: WM_CLOSE (the close button, Alt+F4, WindowAction::Close) asks the page first through
// the core's close sequence (window_closing.hpp); the session's end (WM_ENDSESSION) closes
// every window the core's way, without asking the pages (AppState::end_session).
#include <algorithm>
#include <bit>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/app/new_window_rule.hpp"
#include "core/app/page_failures.hpp"
#include "core/app/popup_window.hpp"
#include "platform/win32/com_callback.hpp"
#include "platform/win32/local_origin.hpp"
#include "platform/win32/main_window_frame.hpp"
#include "platform/win32/native.hpp"
#include "platform/win32/script_guard.hpp"
#include "platform/win32/text_conversion.hpp"
#include "platform/win32/window_closing.hpp"
#include "platform/win32/window_geometry.hpp"

namespace host::win32 {
namespace {

constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kWindowExStyle = 0;

WebWindow* web_window_of(HWND window) {
    return std::bit_cast<WebWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
}

// Asks the window's handler about one main-frame target, as the engine reported it. A target
// that does not parse is refused: the handler can only judge parsed addresses.
bool allowed(const WebWindow& window, std::string_view engine_target) {
    if (!window.on_navigation) return true;
    auto target = url::parse(engine_target);
    if (!target) return false;
    return window.on_navigation(*target);
}

void commit_document(WebWindow& window, std::uint64_t navigation) {
    ++window.document;
    window.committed_navigation = navigation;
    LPWSTR raw_source = nullptr;
    if (SUCCEEDED(window.view->get_Source(&raw_source))) {
        // The recovery page stands at the local origin; what it stands for is the address.
        std::string source = take_engine_text(raw_source);
        if (!is_local_address(source)) window.address = std::move(source);
    }
    window.app->state.document_committed(window.label);
}

void navigate(WebWindow& window, std::string_view engine_target) {
    const std::wstring target = utf8_to_utf16(engine_target);
    const HRESULT hr = window.view->Navigate(target.c_str());
    if (FAILED(hr))
        window.app->state.report("window \"" + window.label + "\" could not load " +
                                 std::string(engine_target) + ": " + hresult_text(hr));
}

// Loads a page of the window's own at the local origin.
void show_local_page(WebWindow& window, std::string_view path) {
    std::string address(kLocalOriginRoot);
    address.append(path.substr(1));
    navigate(window, address);
}

// Why a navigation failed before its server answered, if it did.
std::optional<LoadError> load_error(COREWEBVIEW2_WEB_ERROR_STATUS status) {
    switch (status) {
        case COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED:
            return LoadError::name_not_resolved;
        case COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT:
            return LoadError::timed_out;
        case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT:
        case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED:
        case COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS:
        case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED:
        case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID:
            return LoadError::untrusted_certificate;
        case COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE:
        case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED:
        case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET:
        case COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED:
        case COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT:
            return LoadError::unreachable;
        default:
            return std::nullopt;  // cancelled, refused by us, or the server's own answer
    }
}

void on_navigation_failed(WebWindow& window, std::uint64_t navigation,
                          COREWEBVIEW2_WEB_ERROR_STATUS status) {
    const auto error = load_error(status);
    if (!error || !window.load_error_page || navigation != window.allowed_navigation) return;
    auto target = url::parse(window.allowed_target);
    if (!target || (target->scheme != "http" && target->scheme != "https")) return;
    window.load_error_document = window.load_error_page(*target, *error);
    show_local_page(window, kLoadErrorPath);
}

void restart_engine(port::Native& app);

// The browser process exited: "The WebView automatically moves to the Closed state. The app
// has to recreate a new WebView to recover from this failure"
// (COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED). Every web view of the
// environment goes with it, each window reporting its own. The window lets its closed web view
// go and gets a new one, from a new environment made with the same options, once per exit for
// all windows, from a task on the loop (not inside the engine's event). The new web view gets
// the same settings, handlers and scripts and loads the window's last address; a second exit
// within the core's repeat window shows the recovery page there instead, so an engine that
// keeps ending is not restarted into the same page for ever.
void on_browser_exited(WebWindow& window) {
    port::Native& app = *window.app;
    app.state.report("the web engine of window \"" + window.label +
                     "\" has ended; a new one is started");
    const FailureAction action = window.failures.ended(PageFailures::Clock::now());
    const std::string last = window.address.empty() ? window.first_address : window.address;
    if (action == FailureAction::ShowRecovery && window.recovery_page) {
        window.recovery_document = window.recovery_page(last);
        window.first_address = std::string(kLocalOriginRoot) + std::string(kRecoveryPath.substr(1));
    } else {
        window.first_address = last;
    }
    (void)post_task(app.dispatcher.get(), [&app, label = window.label, serial = window.serial] {
        if (WebWindow* gone = app.window(label, serial)) {
            gone->subscriptions.clear();
            if (gone->controller) gone->controller->Close();
            gone->view.reset();
            gone->controller.reset();
            gone->refused_documents.clear();
        }
        restart_engine(app);
    });
}

void on_process_failed(WebWindow& window, COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED)
        return on_browser_exited(window);
    if (kind != COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED &&
        kind != COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE)
        return;  // a child frame's or a helper's process: the page itself goes on
    // The engine reports a renderer that does not answer again while it stays so (the
    // reference of COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE); the core's
    // rule acts only on a hang that lasts.
    const auto now = PageFailures::Clock::now();
    const FailureAction action = kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED
                                     ? window.failures.ended(now)
                                     : window.failures.unresponsive(now);
    // A window that has shown only local pages stands for the address it was opened at.
    const std::string last = window.address.empty() ? window.first_address : window.address;
    if (action == FailureAction::None || last.empty()) return;
    if (action == FailureAction::Reload) return navigate(window, last);
    if (!window.recovery_page) return;  // no second automatic load: it could go on for ever
    window.recovery_document = window.recovery_page(last);
    show_local_page(window, kRecoveryPath);
}

// Closes a popup from a task on the loop, never inside the engine's event.
void close_popup(const WebWindow& popup) {
    port::Native& app = *popup.app;
    (void)post_task(app.dispatcher.get(), [&app, label = popup.label, serial = popup.serial] {
        if (WebWindow* current = app.window(label, serial)) ::DestroyWindow(current->window.get());
    });
}

// What the page's window.open asked for, in the features' own (CSS) pixels; what cannot be
// read counts as not asked.
PopupFeatures features_of(ICoreWebView2NewWindowRequestedEventArgs& args) {
    PopupFeatures out;
    ComPtr<ICoreWebView2WindowFeatures> features;
    if (FAILED(args.get_WindowFeatures(features.put())) || !features) return out;
    const auto read = [](auto getter, ICoreWebView2WindowFeatures* from) -> std::optional<int> {
        UINT32 value = 0;
        if (FAILED((from->*getter)(&value))) return std::nullopt;
        // Values past UINT32 come as its maximum (the reference); a bound far beyond any
        // screen keeps the arithmetic in int, and the work area limits the rest.
        return static_cast<int>(std::min<UINT32>(value, 100000));
    };
    BOOL has = FALSE;
    if (SUCCEEDED(features->get_HasPosition(&has)) && has != FALSE) {
        out.x = read(&ICoreWebView2WindowFeatures::get_Left, features.get());
        out.y = read(&ICoreWebView2WindowFeatures::get_Top, features.get());
    }
    has = FALSE;
    if (SUCCEEDED(features->get_HasSize(&has)) && has != FALSE) {
        out.width = read(&ICoreWebView2WindowFeatures::get_Width, features.get());
        out.height = read(&ICoreWebView2WindowFeatures::get_Height, features.get());
    }
    return out;
}

std::optional<int> scaled(std::optional<int> logical, unsigned dpi) {
    if (!logical) return std::nullopt;
    return scale_to_dpi(*logical, dpi);
}

[[nodiscard]] HRESULT request_web_view(port::Native& app, const WebWindow& window);

// The popup window for a deferred request of `opener`'s page; the deferral completes here
// when no popup can be made (the request then opens nothing).
void make_popup(port::Native& app, const std::string& opener_label, std::uint64_t serial,
                ComPtr<ICoreWebView2NewWindowRequestedEventArgs> request,
                ComPtr<ICoreWebView2Deferral> deferral, const PopupFeatures& asked,
                std::string address) {
    const WebWindow* opener = app.window(opener_label, serial);
    if (opener == nullptr || !app.environment) {
        deferral->Complete();
        return;
    }
    const WebWindow* owner = opener->popup ? app.window(opener->opener) : opener;
    if (owner == nullptr) owner = opener;

    auto popup = std::make_unique<WebWindow>();
    popup->app = &app;
    popup->label = app.popup_labels.next();
    popup->serial = app.next_serial++;
    popup->popup = true;
    popup->opener = owner->label;
    popup->title = owner->title;
    popup->new_windows = opener->new_windows;
    popup->on_navigation = opener->on_navigation;
    popup->recovery_page = opener->recovery_page;
    popup->load_error_page = opener->load_error_page;
    popup->leave_question = opener->leave_question;
    popup->scripts = opener->scripts;
    popup->first_address = std::move(address);  // loaded by the engine, kept for a restart
    popup->new_window_request = std::move(request);
    popup->new_window_deferral = std::move(deferral);

    // In physical pixels on the owner's monitor: the features' size is the page's, the frame
    // comes around it.
    HWND owner_window = owner->window.get();
    const unsigned owner_dpi = ::GetDpiForWindow(owner_window);
    const unsigned dpi = owner_dpi == 0 ? kLogicalDpi : owner_dpi;
    const FrameInsets frame = frame_insets(kWindowStyle, kWindowExStyle, dpi);
    PopupFeatures features{scaled(asked.x, dpi), scaled(asked.y, dpi), scaled(asked.width, dpi),
                           scaled(asked.height, dpi)};
    if (features.width) *features.width += frame.left + frame.right;
    if (features.height) *features.height += frame.top + frame.bottom;
    RECT owner_rect{};
    ::GetWindowRect(owner_window, &owner_rect);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    ::GetMonitorInfoW(::MonitorFromWindow(owner_window, MONITOR_DEFAULTTONEAREST), &monitor);
    const PopupRect placed = place_popup(
        features,
        {owner_rect.left, owner_rect.top, owner_rect.right - owner_rect.left,
         owner_rect.bottom - owner_rect.top},
        {monitor.rcWork.left, monitor.rcWork.top, monitor.rcWork.right - monitor.rcWork.left,
         monitor.rcWork.bottom - monitor.rcWork.top});

    HWND hwnd = ::CreateWindowExW(kWindowExStyle, kWindowClass, popup->title.c_str(), kWindowStyle,
                                  placed.x, placed.y, placed.width, placed.height, owner_window,
                                  nullptr, app.instance, popup.get());
    if (hwnd == nullptr) {
        app.state.report("a popup of window \"" + opener_label + "\" could not be created: " +
                         hresult_text(HRESULT_FROM_WIN32(::GetLastError())));
        return;  // the deferral completes with the popup's state
    }
    popup->window.reset(hwnd);
    const HRESULT hr = request_web_view(app, *popup);
    if (FAILED(hr)) {
        app.state.report("the web view of popup \"" + popup->label +
                         "\" could not be created: " + hresult_text(hr));
        return;
    }
    const std::string label = popup->label;
    app.windows.emplace(label, std::move(popup));
    app.state.web_view_created(label);
    ::ShowWindow(hwnd, SW_SHOWNORMAL);
    ::UpdateWindow(hwnd);
}

// A request the rule answers with a popup: deferred, and the popup made from the loop.
void open_popup(WebWindow& window, ICoreWebView2NewWindowRequestedEventArgs& args,
                url::Url target) {
    port::Native& app = *window.app;
    ComPtr<ICoreWebView2Deferral> deferral;
    const HRESULT hr = args.GetDeferral(deferral.put());
    if (FAILED(hr) || !deferral) {
        app.state.report("a popup of window \"" + window.label +
                         "\" could not be opened: " + hresult_text(hr));
        return;  // handled: nothing opens
    }
    ComPtr<ICoreWebView2NewWindowRequestedEventArgs> request;
    args.AddRef();
    *request.put() = &args;
    const PopupFeatures asked = features_of(args);
    auto task = std::make_shared<
        std::pair<ComPtr<ICoreWebView2NewWindowRequestedEventArgs>, ComPtr<ICoreWebView2Deferral>>>(
        std::move(request), std::move(deferral));
    const bool posted =
        post_task(app.dispatcher.get(), [&app, label = window.label, serial = window.serial, task,
                                         asked, address = std::move(target.href)]() mutable {
            make_popup(app, label, serial, std::move(task->first), std::move(task->second), asked,
                       std::move(address));
        });
    if (!posted && task->second) task->second->Complete();
}

// One request for a new window. Marked handled with no new window put, the request opens
// nothing and window.open gets a window object that never loads (put_Handled on
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2newwindowrequestedeventargs).
// IsUserInitiated is TRUE for a user gesture (a link with a target, window.open run directly
// by a click handler) and FALSE for script on a timer or while a page loads; the reference
// (same page, get_IsUserInitiated) leaves it to the host to block the latter, and the rule
// does. A request whose flag or address cannot be read counts as one without a gesture.
void on_new_window(WebWindow& window, ICoreWebView2NewWindowRequestedEventArgs& args) {
    args.put_Handled(TRUE);
    BOOL user_initiated = FALSE;
    LPWSTR raw_uri = nullptr;
    if (FAILED(args.get_IsUserInitiated(&user_initiated)) || FAILED(args.get_Uri(&raw_uri))) return;
    NewWindowDecision decision =
        window.new_windows->decide(take_engine_text(raw_uri), user_initiated != FALSE);
    if (decision.outcome == NewWindowOutcome::Popup)
        return open_popup(window, args, std::move(*decision.target));
    if (decision.outcome != NewWindowOutcome::HandOff) return;
    port::Native& app = *window.app;
    (void)post_task(app.dispatcher.get(), [&app, label = window.label, serial = window.serial,
                                           target = std::move(*decision.target)] {
        WebWindow* current = app.window(label, serial);
        if (current != nullptr && current->on_navigation) (void)current->on_navigation(target);
    });
}

template <class Interface, class Add, class Remove, class Function>
[[nodiscard]] HRESULT listen(WebWindow& window, const IID& iid, Add add, Remove remove,
                             Function function) {
    auto handler = make_handler<Interface>(iid, std::move(function));
    EventRegistrationToken token{};
    ICoreWebView2* view = window.view.get();
    const HRESULT hr = (view->*add)(handler.get(), &token);
    if (FAILED(hr)) return hr;
    window.subscriptions.emplace_back([view, remove, token] { (view->*remove)(token); });
    return S_OK;
}

[[nodiscard]] HRESULT subscribe(WebWindow& window) {
    HRESULT hr = listen<ICoreWebView2NavigationStartingEventHandler>(
        window, IID_ICoreWebView2NavigationStartingEventHandler,
        &ICoreWebView2::add_NavigationStarting, &ICoreWebView2::remove_NavigationStarting,
        [&window](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
            LPWSTR raw_uri = nullptr;
            if (args == nullptr || FAILED(args->get_Uri(&raw_uri))) return S_OK;
            std::string target = take_engine_text(raw_uri);
            UINT64 navigation = 0;
            const bool has_id = SUCCEEDED(args->get_NavigationId(&navigation));
            // The host's own navigation away that asks the page before its window closes.
            if (has_id && close_navigation_started(window, target, navigation)) return S_OK;
            if (!allowed(window, target)) {
                args->put_Cancel(TRUE);
                if (window.popup && window.address.empty()) close_popup(window);
                UINT64 refused = 0;
                if (SUCCEEDED(args->get_NavigationId(&refused))) {
                    if (window.refused_documents.size() == WebWindow::kRefusedKept)
                        window.refused_documents.pop_front();
                    window.refused_documents.emplace_back(refused, std::move(target));
                }
                return S_OK;
            }
            if (has_id) {
                window.allowed_target = std::move(target);
                window.allowed_navigation = navigation;
            }
            return S_OK;
        });
    if (FAILED(hr)) return hr;
    hr = listen<ICoreWebView2ContentLoadingEventHandler>(
        window, IID_ICoreWebView2ContentLoadingEventHandler, &ICoreWebView2::add_ContentLoading,
        &ICoreWebView2::remove_ContentLoading,
        [&window](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs* args) -> HRESULT {
            UINT64 navigation = 0;
            if (args != nullptr) args->get_NavigationId(&navigation);
            if (close_navigation_loaded(window, navigation)) return S_OK;
            commit_document(window, navigation);
            return S_OK;
        });
    if (FAILED(hr)) return hr;
    hr = listen<ICoreWebView2NavigationCompletedEventHandler>(
        window, IID_ICoreWebView2NavigationCompletedEventHandler,
        &ICoreWebView2::add_NavigationCompleted, &ICoreWebView2::remove_NavigationCompleted,
        [&window](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) -> HRESULT {
            BOOL success = FALSE;
            UINT64 navigation = 0;
            if (args == nullptr || FAILED(args->get_IsSuccess(&success)) ||
                FAILED(args->get_NavigationId(&navigation)))
                return S_OK;
            std::erase_if(window.refused_documents, [navigation](const auto& refused) {
                return refused.first == navigation;
            });
            if (success == FALSE) {
                COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
                if (SUCCEEDED(args->get_WebErrorStatus(&status)))
                    on_navigation_failed(window, navigation, status);
                return S_OK;
            }
            if (close_navigation_loaded(window, navigation)) return S_OK;
            if (navigation != window.committed_navigation) commit_document(window, navigation);
            return S_OK;
        });
    if (FAILED(hr)) return hr;
    hr = listen<ICoreWebView2ScriptDialogOpeningEventHandler>(
        window, IID_ICoreWebView2ScriptDialogOpeningEventHandler,
        &ICoreWebView2::add_ScriptDialogOpening, &ICoreWebView2::remove_ScriptDialogOpening,
        [&window](ICoreWebView2*, ICoreWebView2ScriptDialogOpeningEventArgs* args) -> HRESULT {
            if (args != nullptr) on_script_dialog(window, *args);
            return S_OK;
        });
    if (FAILED(hr)) return hr;
    hr = listen<ICoreWebView2NewWindowRequestedEventHandler>(
        window, IID_ICoreWebView2NewWindowRequestedEventHandler,
        &ICoreWebView2::add_NewWindowRequested, &ICoreWebView2::remove_NewWindowRequested,
        [&window](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) -> HRESULT {
            if (args != nullptr) on_new_window(window, *args);
            return S_OK;
        });
    if (FAILED(hr)) return hr;
    if (window.popup) {
        hr = listen<ICoreWebView2WindowCloseRequestedEventHandler>(
            window, IID_ICoreWebView2WindowCloseRequestedEventHandler,
            &ICoreWebView2::add_WindowCloseRequested, &ICoreWebView2::remove_WindowCloseRequested,
            [&window](ICoreWebView2*, IUnknown*) -> HRESULT {
                close_popup(window);
                return S_OK;
            });
        if (FAILED(hr)) return hr;
        hr = listen<ICoreWebView2DocumentTitleChangedEventHandler>(
            window, IID_ICoreWebView2DocumentTitleChangedEventHandler,
            &ICoreWebView2::add_DocumentTitleChanged, &ICoreWebView2::remove_DocumentTitleChanged,
            [&window](ICoreWebView2*, IUnknown*) -> HRESULT {
                LPWSTR raw = nullptr;
                if (FAILED(window.view->get_DocumentTitle(&raw))) return S_OK;
                std::wstring title = raw == nullptr ? std::wstring() : std::wstring(raw);
                ::CoTaskMemFree(raw);
                ::SetWindowTextW(window.window.get(),
                                 title.empty() ? window.title.c_str() : title.c_str());
                return S_OK;
            });
        if (FAILED(hr)) return hr;
    }
    return listen<ICoreWebView2ProcessFailedEventHandler>(
        window, IID_ICoreWebView2ProcessFailedEventHandler, &ICoreWebView2::add_ProcessFailed,
        &ICoreWebView2::remove_ProcessFailed,
        [&window](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) -> HRESULT {
            COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
            if (args != nullptr && SUCCEEDED(args->get_ProcessFailedKind(&kind)))
                on_process_failed(window, kind);
            return S_OK;
        });
}

// The settings of the newer settings interfaces, each set explicitly where the runtime has
// its interface; an older runtime keeps its defaults there, said once per window:
// - ICoreWebView2Settings3: the browser's accelerator keys (print, find, reload, zoom) on
//   (https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2settings3);
// - ICoreWebView2Settings4: neither form autofill nor saving passwords, which would keep the
//   users' entries in the profile
//   (https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2settings4);
// - ICoreWebView2Settings6: no swipe navigation, which would leave the application's page
//   by a touch gesture
//   (https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2settings6).
template <class Check>
void apply_newer_settings(WebWindow& window, const ComPtr<ICoreWebView2Settings>& settings,
                          const Check& check) {
    const auto too_old = [&window](const char* interface_name, const char* kept) {
        window.app->state.report(std::string("the web engine is too old for ") + interface_name +
                                 " (window \"" + window.label + "\"): " + kept +
                                 " are left to the engine's defaults");
    };
    if (auto settings3 = settings.query<ICoreWebView2Settings3>(IID_ICoreWebView2Settings3))
        check("AreBrowserAcceleratorKeysEnabled",
              (*settings3)->put_AreBrowserAcceleratorKeysEnabled(TRUE));
    else
        too_old("ICoreWebView2Settings3", "the browser keys");
    if (auto settings4 = settings.query<ICoreWebView2Settings4>(IID_ICoreWebView2Settings4)) {
        check("IsGeneralAutofillEnabled", (*settings4)->put_IsGeneralAutofillEnabled(FALSE));
        check("IsPasswordAutosaveEnabled", (*settings4)->put_IsPasswordAutosaveEnabled(FALSE));
    } else {
        too_old("ICoreWebView2Settings4", "form autofill and password saving");
    }
    if (auto settings6 = settings.query<ICoreWebView2Settings6>(IID_ICoreWebView2Settings6))
        check("IsSwipeNavigationEnabled", (*settings6)->put_IsSwipeNavigationEnabled(FALSE));
    else
        too_old("ICoreWebView2Settings6", "swipe navigation");
}

// The settings the program's pages need. A setter the engine does not know (E_NOTIMPL) is
// harmless; any other failure is noted.
void apply_settings(WebWindow& window) {
    ComPtr<ICoreWebView2Settings> settings;
    if (FAILED(window.view->get_Settings(settings.put())) || !settings) {
        window.app->state.report("the web view settings of window \"" + window.label +
                                 "\" could not be read");
        return;
    }
    const auto check = [&window](const char* name, HRESULT hr) {
        if (FAILED(hr) && hr != E_NOTIMPL)
            window.app->state.report(std::string("web view setting ") + name +
                                     " could not be set: " + hresult_text(hr));
    };
    check("IsScriptEnabled", settings->put_IsScriptEnabled(TRUE));
    check("IsWebMessageEnabled", settings->put_IsWebMessageEnabled(TRUE));
    // The page's dialogs come to the host (ScriptDialogOpening), before-unload among them, so
    // that closing the window can ask the program's own question (window_closing.hpp). The
    // setting holds from the next document on (ICoreWebView2Settings::
    // get_AreDefaultScriptDialogsEnabled: "used when loading a new HTML document"): the first
    // address loads after it.
    check("AreDefaultScriptDialogsEnabled", settings->put_AreDefaultScriptDialogsEnabled(FALSE));
    check("IsStatusBarEnabled", settings->put_IsStatusBarEnabled(FALSE));
    // Developer tools open on request only (toggle_devtools).
    check("AreDevToolsEnabled", settings->put_AreDevToolsEnabled(FALSE));
    check("AreDefaultContextMenusEnabled", settings->put_AreDefaultContextMenusEnabled(TRUE));
    check("AreHostObjectsAllowed", settings->put_AreHostObjectsAllowed(FALSE));
    // The browser keys people expect stay the engine's: zoom with Ctrl and plus, minus, 0 or
    // the wheel (ICoreWebView2Settings::put_IsZoomControlEnabled); reload, find and print are
    // the engine's accelerator keys (below).
    check("IsZoomControlEnabled", settings->put_IsZoomControlEnabled(TRUE));
    // The window's own page stands in for the engine's where it has one.
    check("IsBuiltInErrorPageEnabled",
          settings->put_IsBuiltInErrorPageEnabled(window.load_error_page ? FALSE : TRUE));
    apply_newer_settings(window, settings, check);
}

// A web view that cannot be made or set up: the application ends with that, except for a
// popup, which is said and closes.
void give_up(port::Native& app, WebWindow& window, HostError error) {
    if (!window.popup) return app.fail(std::move(error));
    app.state.report(error.message);
    close_popup(window);
}

// A popup's web view, set up and with its scripts in place, becomes the new window of its
// page's request; the engine loads the request's address into it once the deferral completes.
// Its resource filter comes after (the reference of put_NewWindow).
void put_as_new_window(port::Native& app, WebWindow& popup) {
    ComPtr<ICoreWebView2NewWindowRequestedEventArgs> request = std::move(popup.new_window_request);
    ComPtr<ICoreWebView2Deferral> deferral = std::move(popup.new_window_deferral);
    HRESULT hr = request->put_NewWindow(popup.view.get());
    if (SUCCEEDED(hr)) hr = serve_local_origin(popup);
    deferral->Complete();
    if (FAILED(hr))
        give_up(app, popup,
                HostError{"the web view of popup \"" + popup.label +
                          "\" could not be set up: " + hresult_text(hr)});
}

// Adds scripts[next...] one after the other, then loads the window's first address (a popup:
// becomes its request's new window).
void add_scripts_then_load(port::Native& app, const std::string& label, std::uint64_t serial,
                           const std::shared_ptr<const std::vector<std::wstring>>& scripts,
                           std::size_t next) {
    WebWindow* window = app.window(label, serial);
    if (window == nullptr || !window->view) return;
    if (next == scripts->size()) {
        if (window->new_window_request) return put_as_new_window(app, *window);
        return navigate(*window, window->first_address);
    }
    auto handler = make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
        IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
        [&app, label, serial, scripts, next](HRESULT result, LPCWSTR) -> HRESULT {
            if (FAILED(result)) {
                if (WebWindow* current = app.window(label, serial))
                    give_up(app, *current,
                            HostError{"a page script of window \"" + label +
                                      "\" was refused by the web view: " + hresult_text(result)});
                return S_OK;
            }
            add_scripts_then_load(app, label, serial, scripts, next + 1);
            return S_OK;
        });
    const HRESULT hr =
        window->view->AddScriptToExecuteOnDocumentCreated((*scripts)[next].c_str(), handler.get());
    if (FAILED(hr))
        give_up(app, *window,
                HostError{"a page script of window \"" + label +
                          "\" was refused by the web view: " + hresult_text(hr)});
}

// The document-start scripts in the core's order, as the engine takes them.
std::shared_ptr<const std::vector<std::wstring>> document_scripts(
    const std::vector<PageScript>& host_scripts, const std::vector<InitScript>& init_scripts) {
    auto out = std::make_shared<std::vector<std::wstring>>();
    const auto add = [&out](const std::string& text, bool main_frame_only) {
        out->push_back(utf8_to_utf16(main_frame_only ? top_frame_only(text) : text));
    };
    for (const auto& script : host_scripts) add(script.text, script.main_frame_only);
    for (const auto& script : init_scripts) add(script.text, script.main_frame_only);
    return out;
}

// The engine's answer to the web view's creation.
void on_controller(port::Native& app, const std::string& label, std::uint64_t serial,
                   HRESULT result, ICoreWebView2Controller* created) {
    WebWindow* window = app.window(label, serial);
    if (window == nullptr || window->controller) {
        // The window was closed in the meantime, or already has its web view.
        if (created != nullptr) created->Close();
        return;
    }
    if (FAILED(result) || created == nullptr)
        return give_up(app, *window,
                       HostError{"the web view of window \"" + label +
                                 "\" could not be created: " + hresult_text(result)});
    created->AddRef();
    *window->controller.put() = created;
    if (FAILED(created->get_CoreWebView2(window->view.put())) || !window->view)
        return give_up(app, *window,
                       HostError{"the web view of window \"" + label + "\" is not available"});
    apply_settings(*window);
    HRESULT hr = subscribe(*window);
    if (SUCCEEDED(hr)) watch_downloads(*window);
    if (SUCCEEDED(hr)) hr = attach_bridge(*window);
    // A popup's resource filter comes once it is its request's new window.
    if (SUCCEEDED(hr) && !window->new_window_request) hr = serve_local_origin(*window);
    if (FAILED(hr))
        return give_up(app, *window,
                       HostError{"the web view of window \"" + label +
                                 "\" could not be set up: " + hresult_text(hr)});
    fit_web_view(*window);
    created->put_IsVisible(::IsIconic(window->window.get()) == FALSE ? TRUE : FALSE);
    add_scripts_then_load(app, label, serial, window->scripts, 0);
}

// Asks the application's environment for the window's web view (on_controller takes it).
[[nodiscard]] HRESULT request_web_view(port::Native& app, const WebWindow& window) {
    auto handler = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
        [&app, label = window.label, serial = window.serial](
            HRESULT result, ICoreWebView2Controller* created) -> HRESULT {
            on_controller(app, label, serial, result, created);
            return S_OK;
        });
    return app.environment->CreateCoreWebView2Controller(window.window.get(), handler.get());
}

// A new environment after the browser process exited, and a new web view for each window
// that lost its own. Without one the program ends with the failure, as a start without an
// engine does; a popup without one closes.
void restart_engine(port::Native& app) {
    if (app.engine_restarting) return;
    app.engine_restarting = true;
    app.environment.reset();
    create_environment(
        app, [&app](std::expected<ComPtr<ICoreWebView2Environment>, HostError> made) {
            app.engine_restarting = false;
            if (!made)
                return app.fail(HostError{"the web engine ended and could not be started again: " +
                                          made.error().message});
            app.environment = std::move(*made);
            // A window whose web view cannot be made again is given up once the others have
            // asked for theirs: a popup closes (which changes the list), the rest ends the
            // application.
            std::vector<std::pair<std::string, HRESULT>> failed;
            for (const auto& [label, window] : app.windows) {
                if (window->controller) continue;
                const HRESULT hr = request_web_view(app, *window);
                if (FAILED(hr)) failed.emplace_back(label, hr);
            }
            for (const auto& [label, hr] : failed) {
                WebWindow* window = app.window(label);
                if (window == nullptr) continue;
                give_up(app, *window,
                        HostError{"the web view of window \"" + label +
                                  "\" could not be made again: " + hresult_text(hr)});
            }
        });
}

// The smallest outer size that keeps the minimum client size at the window's DPI.
void limit_size(HWND hwnd, const WebWindow& window, MINMAXINFO& limits) {
    if (!window.min_inner_size) return;
    const unsigned window_dpi = ::GetDpiForWindow(hwnd);
    const unsigned dpi = window_dpi == 0 ? kLogicalDpi : window_dpi;
    const FrameInsets frame = frame_insets(kWindowStyle, kWindowExStyle, dpi);
    limits.ptMinTrackSize.x =
        scale_to_dpi(window.min_inner_size->width, dpi) + frame.left + frame.right;
    limits.ptMinTrackSize.y =
        scale_to_dpi(window.min_inner_size->height, dpi) + frame.top + frame.bottom;
}

// The window is gone: its web view goes, then its entry; the last one ends the loop.
void forget(HWND hwnd) {
    WebWindow* window = web_window_of(hwnd);
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    if (window == nullptr) return;
    port::Native& app = *window->app;
    const std::string label = window->label;
    auto it = app.windows.find(label);
    if (it == app.windows.end() || it->second.get() != window) return;
    std::unique_ptr<WebWindow> owned = std::move(it->second);
    app.windows.erase(it);
    (void)owned->window.release();    // being destroyed by the system
    (void)owned->menu_bar.release();  // destroyed with the window
    owned.reset();
    app.state.web_view_gone(label);
    if (app.windows.empty()) ::PostQuitMessage(0);
}

LRESULT handle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto* create = std::bit_cast<const CREATESTRUCTW*>(lparam);
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                            reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        return ::DefWindowProcW(hwnd, message, wparam, lparam);
    }
    WebWindow* window = web_window_of(hwnd);
    if (window == nullptr) return ::DefWindowProcW(hwnd, message, wparam, lparam);
    switch (message) {
        case WM_GETMINMAXINFO:
            limit_size(hwnd, *window, *std::bit_cast<MINMAXINFO*>(lparam));
            return 0;
        case WM_DPICHANGED: {
            const auto* suggested = std::bit_cast<const RECT*>(lparam);
            ::SetWindowPos(hwnd, nullptr, suggested->left, suggested->top,
                           suggested->right - suggested->left, suggested->bottom - suggested->top,
                           SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_SIZE:
            if (window->controller) {
                window->controller->put_IsVisible(wparam == SIZE_MINIMIZED ? FALSE : TRUE);
                if (wparam != SIZE_MINIMIZED) fit_web_view(*window);
            }
            return 0;
        case WM_MOVE:
        case WM_MOVING:
            if (window->controller) window->controller->NotifyParentWindowPositionChanged();
            break;
        case WM_SETFOCUS:
            if (window->controller)
                window->controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
            return 0;
        case WM_COMMAND:
            if (HIWORD(wparam) == 0 && lparam == 0) {
                run_menu_command(*window, LOWORD(wparam));
                return 0;
            }
            break;
        case WM_CLOSE:
            request_close(*window);  // the window goes when the sequence says so
            return 0;
        case WM_TIMER:
            if (wparam == kCloseTimer) {
                close_deadline(*window);
                return 0;
            }
            break;
        case WM_QUERYENDSESSION:
            return TRUE;  // nothing here holds the session up
        case WM_ENDSESSION:
            // The session ends: every window closes without asking its page, each with its
            // web view, before the system may end the process (after this message returns).
            if (wparam != FALSE) window->app->state.end_session();
            return 0;
        case WM_DESTROY:
            // The web view closes while its window is whole: the system destroys the child
            // windows, the engine's among them, only after this message.
            window->subscriptions.clear();
            if (window->controller) {
                window->controller->Close();
                window->controller.reset();
            }
            break;
        case WM_NCDESTROY: {
            const LRESULT result = ::DefWindowProcW(hwnd, message, wparam, lparam);
            forget(hwnd);
            return result;
        }
        default:
            break;
    }
    return ::DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace

WebWindow::~WebWindow() {
    // A popup's request still waiting for its web view opens nothing.
    if (new_window_deferral) new_window_deferral->Complete();
    subscriptions.clear();
    script_dialog.reset();  // the engine must not wait for a dialog whose window is gone
    if (controller) controller->Close();
    if (window) {
        ::SetWindowLongPtrW(window.get(), GWLP_USERDATA, 0);
        (void)menu_bar.release();  // the window destroys the menu bar it shows
    }
}

void fit_web_view(WebWindow& window) {
    if (!window.controller) return;
    RECT client{};
    ::GetClientRect(window.window.get(), &client);
    window.controller->put_Bounds(client);
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam,
                                  LPARAM lparam) noexcept {
    try {
        return handle(window, message, wparam, lparam);
    } catch (...) {
        return ::DefWindowProcW(window, message, wparam, lparam);
    }
}

}  // namespace host::win32

namespace host::port {

std::expected<void, HostError> create_window(Native& app, WindowOptions params) {
    using namespace win32;
    if (!app.environment)
        return std::unexpected(HostError{"windows can only be created while the application runs"});

    auto window = std::make_unique<WebWindow>();
    window->app = &app;
    window->label = params.label;
    window->serial = app.next_serial++;
    window->new_windows.emplace(params);
    window->on_navigation = std::move(params.on_navigation);
    window->recovery_page = std::move(params.recovery_page);
    window->load_error_page = std::move(params.load_error_page);
    window->min_inner_size = params.min_inner_size;
    window->first_address = params.url.href;
    window->leave_question = std::move(params.leave_question);
    window->scripts = document_scripts(app.state.host_scripts(), params.init_scripts);
    window->title = utf8_to_utf16(params.title);

    // Placed on the monitor a new window opens on, at that monitor's DPI.
    const MonitorMetrics monitor = primary_monitor_metrics();
    const win32::LogicalSize minimum =
        params.min_inner_size
            ? win32::LogicalSize{params.min_inner_size->width, params.min_inner_size->height}
            : win32::LogicalSize{};
    const WindowPlacement placement =
        place_window({params.inner_size.width, params.inner_size.height}, minimum, monitor.dpi,
                     frame_insets(kWindowStyle, kWindowExStyle, monitor.dpi), monitor.work_area);
    const int x = params.center ? placement.window.left : CW_USEDEFAULT;
    const int y = params.center ? placement.window.top : CW_USEDEFAULT;
    HWND hwnd = ::CreateWindowExW(kWindowExStyle, kWindowClass, window->title.c_str(), kWindowStyle,
                                  x, y, placement.window.width(), placement.window.height(),
                                  nullptr, nullptr, app.instance, window.get());
    if (hwnd == nullptr)
        return std::unexpected(HostError{"window \"" + params.label + "\" could not be created: " +
                                         hresult_text(HRESULT_FROM_WIN32(::GetLastError()))});
    window->window.reset(hwnd);

    const std::string label = window->label;
    const HRESULT hr = request_web_view(app, *window);
    if (FAILED(hr))
        return std::unexpected(HostError{"the web view of window \"" + params.label +
                                         "\" could not be created: " + hresult_text(hr)});

    app.windows.emplace(label, std::move(window));
    app.state.web_view_created(label);
    ::ShowWindow(hwnd, SW_SHOWNORMAL);
    ::UpdateWindow(hwnd);
    return {};
}

}  // namespace host::port
