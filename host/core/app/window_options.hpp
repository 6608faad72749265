// Everything needed to create one web-view window.
//
// Contract: `label` names the window and its web view (unique per application, non-empty).
// `url` is loaded directly. `inner_size` and `min_inner_size` are client-area sizes in
// logical pixels. `init_scripts` run in the page's own world after the host's scripts, in
// list order. `on_navigation`, when set, is asked before every navigation of the main frame
// with the parsed target; true lets it go ahead, false cancels it. `navigation_scope`, when
// given, describes declaratively which main-frame web (http/https) addresses the handler lets
// stay, so the backend can hold back every other main-frame web navigation before a request
// is made and pass it to the handler; the handler stays the authority in every case.
// When the page's web process ends abnormally the window loads its current address again;
// when it ends again within a short time, the window shows `recovery_page(address)` (an HTML
// document, shown at the local origin) if given, and otherwise leaves the view as it is.
// When a main-frame load fails before any answer from the server (the name not found, the
// connection refused or unreachable, no answer in time, a certificate that is not trusted;
// never for an answer with an error status, which is the server's page), and the navigation
// handler lets the address stay, the window shows `load_error_page(address, error)` at the
// local origin if given (never bypassing a certificate check), and otherwise the engine's
// own error page. The page's own script retries; its links load the address.
// `leave_question` is what the user is asked when the page objects to being closed (its
// before-unload handlers); all four texts are required, in the user's language.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/navigation_scope.hpp"
#include "url/url.hpp"

namespace host {

struct LogicalSize {
    int width = 0;
    int height = 0;
};

// Why a main-frame load failed before the server answered.
enum class LoadError { unreachable, name_not_resolved, timed_out, untrusted_certificate };

struct InitScript {
    std::string text;
    bool main_frame_only = false;
};

// The question shown when a page asks the user before its window closes.
struct LeaveQuestion {
    std::string title;  // the dialog's title
    std::string text;   // what the user is asked
    std::string stay;   // the button that keeps the window and the page
    std::string leave;  // the button that closes the window
};

struct WindowOptions {
    std::string label;
    url::Url url;
    std::string title;
    LogicalSize inner_size{800, 600};
    std::optional<LogicalSize> min_inner_size;
    bool center = false;
    std::vector<InitScript> init_scripts;
    std::function<bool(const url::Url&)> on_navigation;
    std::optional<NavigationScope> navigation_scope;
    std::function<std::string(std::string_view address)> recovery_page;
    std::function<std::string(const url::Url& address, LoadError error)> load_error_page;
    LeaveQuestion leave_question;
};

}  // namespace host
