// Windows with one web view each: size, position, scripts and the navigation handler.
//
// Telling main-frame navigations from child-frame ones: WebKitGTK asks "decide-policy" with
// a NAVIGATION_ACTION for the main frame and for child frames alike, and the navigation
// action carries nothing that says which frame it is for. Two frame-aware places exist:
//  - content rules with the load context "top-frame": when the window states its
//    navigation scope, main-frame web navigations outside it are held back by such rules
//    before any request is made (navigation_filter.hpp) and end in "load-failed", where
//    the handler is asked with the address (for a held-back redirect: its target);
//  - the RESPONSE decision, whose webkit_response_policy_decision_is_main_frame_main_resource()
//    is true exactly for the main frame's document: every main-frame response is passed to
//    the handler before it is shown, so the handler decides even where no scope is given.
// A navigation the content rules hold back has already been started by the engine, which
// cancels the requests the page still has open (a fetch in flight fails; the page itself
// stays and keeps working). Refusing at the navigation action would keep them, but there the
// engine does not say which frame navigates.
// A main-frame navigation that fails before a response (unreachable host, TLS failure) is
// passed to the handler too, so that a refused address is still handed on; for a refused
// address the engine's error page is suppressed and the current page stays. Child frames
// are never passed to the handler.
//
// The window's first load waits until the content rules are in place. If they cannot be had
// at all, the window fails closed: every http/https navigation outside the scope is refused
// at the navigation action, before its request, whichever frame it is for; since the frame is
// unknown there, only a navigation the user started (a click) is passed to the handler.
//
// A request for a new window (window.open, a link or a form with a target) reaches "create"
// once the engine's own popup blocker has let it through. The core's new-window rule decides
// it from the address and the action's user gesture, whichever frame asked: an address the
// rule hands off goes to the handler and window.open returns null; one it refuses opens
// nothing; a popup becomes a window of the application's own. Middle-clicks on links do not
// come here: the engine treats them as navigations of the page itself (decide-policy).
//
// A popup window: its web view is related to the opener's (same web process, profile and
// session, so window.opener and postMessage work) and is given a content manager of its own,
// with the same page scripts and a bridge end under the label "popup-<n>". The engine still
// runs a page that script opened with its opener's manager (its scripts, filter and message
// handler), so the transport marks the calls of a document that has an opener, and the bridge
// answers them under the label "popup" (bridge_handler.cpp); no grant of the command access
// policy names either label. Its navigations obey the opener's handler, scope and
// navigation filter (taken over from the opener's window; until that is in place, it fails
// closed). It is transient for its opener's window and goes with it, sized as the page asked
// within the monitor's work area, titled after its page, and closed by window.close(). A
// popup whose first address the handler refuses (handed to the default browser) closes: an
// empty window would be a dead end.
//
// When the web process ends abnormally, or stops answering for long (the core's
// PageFailures), the window loads its address again; a second failure soon after shows the
// window's recovery page instead, whose button loads the address again.
//
// A main-frame web load that fails before the server answers, at an address the handler lets
// stay, shows the window's load error page at the local origin instead of the engine's line
// of text; a certificate error shows it too and is never bypassed.
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app/new_window_rule.hpp"
#include "core/app/page_failures.hpp"
#include "core/app/popup_window.hpp"
#include "platform/gtk/bridge_handler.hpp"
#include "platform/gtk/native.hpp"
#include "platform/gtk/navigation_filter.hpp"
#include "platform/gtk/window_closing.hpp"

namespace host::gtk {
namespace {

struct FilterUnref {
    void operator()(WebKitUserContentFilter* filter) const noexcept {
        webkit_user_content_filter_unref(filter);
    }
};
using FilterPtr = std::shared_ptr<WebKitUserContentFilter>;

struct WebWindow {
    port::Native* app = nullptr;
    std::string label;
    std::string title;  // the window's own; a popup's follows its page
    // What a popup of this window gets too: the page scripts, and the navigation filter once
    // it is in place.
    std::vector<InitScript> init_scripts;
    FilterPtr filter;
    bool popup = false;
    bool shown = false;   // a popup's window exists
    bool closed = false;  // a popup was closed before its window was made
    std::string opener;   // a popup's: the label of the application window it belongs to
    std::function<bool(const url::Url&)> on_navigation;
    std::optional<NavigationScope> scope;
    std::optional<NewWindowRule> new_windows;  // set with the window
    // The latest redirect target outside the scope since the main frame's load started. A
    // redirect held back by the navigation filter is reported as a failure of the address
    // that was redirected; this is where it was going.
    std::string held_redirect;
    // No content rules could be had: out-of-scope web navigations are refused at the action.
    bool fail_closed = false;
    std::function<std::string(std::string_view)> recovery_page;
    std::function<std::string(const url::Url&, LoadError)> load_error_page;
    std::string address;  // the main frame's latest committed address
    PageFailures failures;
    guint hang_timer = 0;  // reports a hang again while it lasts
};

constexpr char kStateKey[] = "host-web-window";

void free_web_window(gpointer data) {
    auto* state = static_cast<WebWindow*>(data);
    if (state->hang_timer != 0) g_source_remove(state->hang_timer);
    delete state;
}

// Asks the handler about one main-frame target. A target that does not parse as a URL is
// refused: the handler can only judge parsed addresses.
bool ask_handler(const WebWindow& state, const char* uri) {
    if (!state.on_navigation) return true;
    auto parsed = url::parse(uri ? uri : "");
    if (!parsed) return false;
    return state.on_navigation(*parsed);
}

// A popup that has shown nothing and whose address was refused closes, from the loop.
void refused(WebKitWebView* view, const WebWindow& state) {
    if (!state.popup || !state.address.empty()) return;
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            webkit_web_view_try_close(WEBKIT_WEB_VIEW(data));
            return G_SOURCE_REMOVE;
        },
        g_object_ref(view), g_object_unref);
}

void note_redirect(WebWindow& state, WebKitNavigationPolicyDecision* decision) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(decision);
    if (!state.scope || !webkit_navigation_action_is_redirect(action)) return;
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    auto target = url::parse(uri ? uri : "");
    if (target && !in_scope(*state.scope, *target)) state.held_redirect = target->href;
}

// Without content rules: refuses an out-of-scope web navigation before its request.
bool refuse_unguarded(const WebWindow& state, WebKitNavigationPolicyDecision* decision) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(decision);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    auto target = url::parse(uri ? uri : "");
    if (!target) return true;  // nothing that does not parse is let through undecided
    if (in_scope(*state.scope, *target)) return false;
    if (webkit_navigation_action_is_user_gesture(action) &&
        !webkit_navigation_action_is_redirect(action))
        (void)ask_handler(state, uri);
    return true;
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        auto& state = *static_cast<WebWindow*>(data);
        auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        if (state.fail_closed && refuse_unguarded(state, navigation)) {
            webkit_policy_decision_ignore(decision);
            refused(view, state);
            return TRUE;
        }
        note_redirect(state, navigation);
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;  // engine default
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
    const auto& state = *static_cast<const WebWindow*>(data);
    WebKitURIRequest* request = webkit_response_policy_decision_get_request(response);
    if (ask_handler(state, webkit_uri_request_get_uri(request))) return FALSE;
    webkit_policy_decision_ignore(decision);
    refused(view, state);
    return TRUE;
}

LoadError classify(const GError* error) {
    if (error == nullptr) return LoadError::unreachable;
    if (error->domain == G_RESOLVER_ERROR) return LoadError::name_not_resolved;
    if (error->domain == G_TLS_ERROR) return LoadError::untrusted_certificate;
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_HOST_NOT_FOUND))
        return LoadError::name_not_resolved;
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) return LoadError::timed_out;
    return LoadError::unreachable;
}

// Shows the load error page for a web address that failed before its server answered.
bool show_load_error(WebKitWebView* view, const WebWindow& state, const std::string& target,
                     LoadError error) {
    if (!state.load_error_page) return false;
    auto address = url::parse(target);
    if (!address || (address->scheme != "http" && address->scheme != "https")) return false;
    const std::string page = state.load_error_page(*address, error);
    const std::string base = std::string(kLocalScheme) + "://host/";
    webkit_web_view_load_html(view, page.c_str(), base.c_str());
    return true;
}

gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* failing_uri,
                        GError* error, gpointer data) {
    if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_REDIRECTED) return FALSE;
    // Our own cancellations (a refused response, a stopped load) are not failures to judge.
    if (g_error_matches(error, WEBKIT_POLICY_ERROR,
                        WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
        g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED))
        return FALSE;
    // A scheme the engine cannot show (mailto:, tel: ...) is the engine's business.
    if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI))
        return FALSE;
    // Held back by the navigation filter, or failed before a response: the handler decides.
    // Refused: the handler has dealt with the address; keep the current page, no error page.
    auto& state = *static_cast<WebWindow*>(data);
    std::string target = failing_uri ? failing_uri : "";
    if (state.scope && !state.held_redirect.empty()) {
        // An address inside the scope is never held back itself: what was held back is the
        // redirect it led to.
        auto failed = url::parse(target);
        if (failed && in_scope(*state.scope, *failed)) target = state.held_redirect;
    }
    state.held_redirect.clear();
    if (!ask_handler(state, target.c_str())) {
        refused(view, state);
        return TRUE;
    }
    return show_load_error(view, state, target, classify(error)) ? TRUE : FALSE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto& state = *static_cast<WebWindow*>(data);
    if (event == WEBKIT_LOAD_STARTED) state.held_redirect.clear();
    if (event == WEBKIT_LOAD_COMMITTED) {
        // The old document is gone, and what belonged to it.
        state.app->state.document_committed(state.label);
        const char* uri = webkit_web_view_get_uri(view);
        // The recovery page is shown at the local origin; what it stands for is the address.
        const std::string local_prefix = std::string(kLocalScheme) + ":";
        if (uri && !g_str_has_prefix(uri, local_prefix.c_str())) state.address = uri;
    }
}

void apply(WebKitWebView* view, const WebWindow& state, FailureAction action) {
    if (action == FailureAction::None || state.address.empty()) return;
    if (action == FailureAction::Reload) {
        webkit_web_view_load_uri(view, state.address.c_str());
        return;
    }
    if (!state.recovery_page) return;  // no second automatic load: it could go on for ever
    const std::string page = state.recovery_page(state.address);
    const std::string base = std::string(kLocalScheme) + "://host/";
    webkit_web_view_load_html(view, page.c_str(), base.c_str());
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    auto& state = *static_cast<WebWindow*>(data);
    apply(view, state, state.failures.ended(PageFailures::Clock::now()));
}

// The engine says once that the page's process stopped answering, and again when it answers;
// while it stays so, it is reported again every kHangReportInterval, as engines that report
// repeatedly do, so that one rule judges both.
// A hang acted on: the hung process is ended first (reported as ended by the API, which is
// not a failure), so that the load goes to a new one.
void apply_to_hang(WebKitWebView* view, const WebWindow& state, FailureAction action) {
    if (action == FailureAction::None) return;
    webkit_web_view_terminate_web_process(view);
    apply(view, state, action);
}

gboolean report_hang(gpointer data) {
    auto* view = static_cast<WebKitWebView*>(data);
    auto* state = static_cast<WebWindow*>(g_object_get_data(G_OBJECT(view), kStateKey));
    if (state == nullptr) return G_SOURCE_REMOVE;
    apply_to_hang(view, *state, state->failures.unresponsive(PageFailures::Clock::now()));
    return G_SOURCE_CONTINUE;
}

void on_responsive_changed(WebKitWebView* view, GParamSpec*, gpointer data) {
    auto& state = *static_cast<WebWindow*>(data);
    if (state.hang_timer != 0) {
        g_source_remove(state.hang_timer);
        state.hang_timer = 0;
    }
    if (webkit_web_view_get_is_web_process_responsive(view)) {
        state.failures.responsive();
        return;
    }
    const auto interval =
        std::chrono::duration_cast<std::chrono::seconds>(PageFailures::kHangReportInterval);
    state.hang_timer =
        g_timeout_add_seconds(static_cast<guint>(interval.count()), report_hang, view);
    apply_to_hang(view, state, state.failures.unresponsive(PageFailures::Clock::now()));
}

gboolean on_load_failed_tls(WebKitWebView* view, gchar* failing_uri, GTlsCertificate*,
                            GTlsCertificateFlags, gpointer data) {
    const auto& state = *static_cast<const WebWindow*>(data);
    if (!ask_handler(state, failing_uri)) {
        refused(view, state);
        return TRUE;
    }
    const std::string target = failing_uri ? failing_uri : "";
    return show_load_error(view, state, target, LoadError::untrusted_certificate) ? TRUE : FALSE;
}

GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer data);

// No connection to a host before its navigation is decided: no DNS look-ups of the page's
// links ahead of time, and no connection opened when a link is pressed (the engine's
// preconnect, which also serves the page's own preconnect hints).
void no_speculative_connections(WebKitSettings* settings) {
    g_object_set(settings, "enable-dns-prefetching", FALSE, nullptr);
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        if (g_str_equal(webkit_feature_get_identifier(feature), "LinkPreconnect"))
            webkit_settings_set_feature_enabled(settings, feature, FALSE);
    }
    webkit_feature_list_unref(features);
}

// The application runs while it has a window: the last one closed ends the loop.
void on_window_destroy(GtkWidget*, gpointer data) {
    auto* app = static_cast<port::Native*>(data);
    for (auto it = app->windows.begin(); it != app->windows.end();) {
        if (!GTK_IS_WINDOW(it->second) || gtk_widget_in_destruction(GTK_WIDGET(it->second)))
            it = app->windows.erase(it);
        else
            ++it;
    }
    if (app->windows.empty()) app->quit();
}

// The window's first load when it waits for the navigation filter. The filter is set off
// before the window and its view are built, so that its lookup (or compilation) runs beside
// that work. The load goes out when both are done, whichever ends last.
struct FirstLoad {
    GObjectPtr<WebKitWebView> view;
    GObjectPtr<GtkWidget> window;
    WebWindow* state = nullptr;  // owned by the view
    std::string uri;
    std::optional<bool> filtered;  // set when the filter's outcome is known
    FilterPtr filter;              // the rules, when they could be had
};

void issue_first_load(const FirstLoad& first) {
    if (!first.view || !first.filtered) return;
    if (!*first.filtered) {
        first.state->app->state.report(
            "navigation filter not available: web navigations outside the window's scope are "
            "refused before any request");
        first.state->fail_closed = true;
    }
    first.state->filter = first.filter;  // for the window's popups
    // The load is issued before the window is shown: the other order can stall the engine's
    // first frame for a while when it does not composite.
    webkit_web_view_load_uri(first.view.get(), first.uri.c_str());
    if (!gtk_widget_in_destruction(first.window.get())) gtk_widget_show_all(first.window.get());
}

void add_script(WebKitUserContentManager* manager, const std::string& text, bool main_frame_only,
                const std::string& world) {
    const auto frames = main_frame_only ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME
                                        : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES;
    WebKitUserScript* script =
        world.empty()
            ? webkit_user_script_new(text.c_str(), frames,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr)
            : webkit_user_script_new_for_world(text.c_str(), frames,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                               world.c_str(), nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
}

GObjectPtr<WebKitUserContentManager> make_manager(const port::Native& app,
                                                  const std::vector<InitScript>& init_scripts) {
    auto manager = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    for (const auto& script : app.state.host_scripts())
        add_script(manager.get(), script.text, script.main_frame_only, script.world);
    for (const auto& script : init_scripts)
        add_script(manager.get(), script.text, script.main_frame_only, {});
    return manager;
}

// The view's state (owned by the view from here on) and its handlers.
void connect_view(WebKitWebView* view, WebWindow* state) {
    g_object_set_data_full(G_OBJECT(view), kStateKey, state, free_web_window);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), state);
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), state);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), state);
    g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_load_failed_tls), state);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), state);
    g_signal_connect(view, "notify::is-web-process-responsive", G_CALLBACK(on_responsive_changed),
                     state);
    g_signal_connect(view, "create", G_CALLBACK(on_create), state);
}

GtkWindow* window_of(WebKitWebView* view) {
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    return GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

// The popup's size and place: what the page asked for (its opener's size where it asked for
// none), within the work area of the opener's monitor; centred on the opener unless the page
// gave a position.
void place_popup(GtkWindow* window, GtkWindow* opener, WebKitWebView* view) {
    GdkRectangle asked{};
    webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(view), &asked);
    // The engine gives 0 for what the page left out.
    PopupFeatures features;
    const bool positioned = asked.x != 0 || asked.y != 0;
    if (positioned) {
        features.x = asked.x;
        features.y = asked.y;
    }
    if (asked.width > 0) features.width = asked.width;
    if (asked.height > 0) features.height = asked.height;
    PopupRect from{0, 0, 800, 600};
    if (opener) gtk_window_get_size(opener, &from.width, &from.height);
    GdkRectangle area{0, 0, from.width, from.height};
    GdkWindow* opener_surface = opener ? gtk_widget_get_window(GTK_WIDGET(opener)) : nullptr;
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = opener_surface
                              ? gdk_display_get_monitor_at_window(display, opener_surface)
                              : (display ? gdk_display_get_primary_monitor(display) : nullptr);
    if (monitor) gdk_monitor_get_workarea(monitor, &area);
    const PopupRect placed =
        host::place_popup(features, from, PopupRect{area.x, area.y, area.width, area.height});
    gtk_window_set_default_size(window, placed.width, placed.height);
    if (positioned)
        gtk_window_move(window, placed.x, placed.y);
    else
        gtk_window_set_position(window, GTK_WIN_POS_CENTER_ON_PARENT);
}

void on_popup_title(WebKitWebView* view, GParamSpec*, gpointer data) {
    const auto& state = *static_cast<const WebWindow*>(data);
    GtkWindow* window = window_of(view);
    const char* title = webkit_web_view_get_title(view);
    if (window) gtk_window_set_title(window, title && *title ? title : state.title.c_str());
}

void on_popup_ready(WebKitWebView* view, gpointer data) {
    auto& state = *static_cast<WebWindow*>(data);
    if (state.closed || state.shown) {
        if (state.closed) {
            // Never shown: the view goes now (it was never in a container).
            g_object_ref_sink(view);
            gtk_widget_destroy(GTK_WIDGET(view));
            g_object_unref(view);
        }
        return;
    }
    GtkWindow* opener = state.app->window(state.opener);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), state.title.c_str());
    if (opener) {
        gtk_window_set_transient_for(GTK_WINDOW(window), opener);
        gtk_window_set_destroy_with_parent(GTK_WINDOW(window), TRUE);
    }
    place_popup(GTK_WINDOW(window), opener, view);
    gtk_widget_set_name(window, state.label.c_str());
    gtk_container_add(GTK_CONTAINER(window), attach_shortcuts(view));
    g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroy), state.app);
    state.app->windows.emplace(state.label, GTK_WINDOW(window));
    state.shown = true;
    gtk_widget_show_all(window);
}

// window.close() in the popup.
void on_popup_close(WebKitWebView* view, gpointer data) {
    auto& state = *static_cast<WebWindow*>(data);
    if (!state.shown) {
        state.closed = true;
        return;
    }
    if (GtkWindow* window = window_of(view)) gtk_widget_destroy(GTK_WIDGET(window));
}

// A popup for `opener`'s request: a related view with its own content manager and bridge end.
GtkWidget* make_popup(WebKitWebView* opener_view, const WebWindow& opener) {
    port::Native& app = *opener.app;
    auto manager = make_manager(app, opener.init_scripts);
    auto* state = new WebWindow{};
    state->app = &app;
    state->label = app.popup_labels.next();
    state->title = opener.title;
    state->opener = opener.popup ? opener.opener : opener.label;
    state->init_scripts = opener.init_scripts;
    state->filter = opener.filter;
    state->popup = true;
    state->on_navigation = opener.on_navigation;
    state->scope = opener.scope;
    state->new_windows = opener.new_windows;
    state->recovery_page = opener.recovery_page;
    state->load_error_page = opener.load_error_page;
    if (state->filter)
        webkit_user_content_manager_add_filter(manager.get(), state->filter.get());
    else
        state->fail_closed = opener.fail_closed || (state->scope && state->on_navigation);
    // The engine loads the popup's address itself once "create" has answered.
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener_view,
                                              "user-content-manager", manager.get(), "settings",
                                              webkit_web_view_get_settings(opener_view), nullptr));
    gtk_widget_set_name(view, state->label.c_str());
    attach_bridge(app, manager.get(), WEBKIT_WEB_VIEW(view), state->label);
    connect_view(WEBKIT_WEB_VIEW(view), state);
    g_signal_connect(view, "ready-to-show", G_CALLBACK(on_popup_ready), state);
    g_signal_connect(view, "close", G_CALLBACK(on_popup_close), state);
    g_signal_connect(view, "notify::title", G_CALLBACK(on_popup_title), state);
    return view;
}

GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer data) {
    const auto& state = *static_cast<const WebWindow*>(data);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const bool user_gesture = webkit_navigation_action_is_user_gesture(action) != FALSE;
    const NewWindowDecision decision = state.new_windows->decide(uri ? uri : "", user_gesture);
    if (decision.outcome == NewWindowOutcome::HandOff && state.on_navigation)
        (void)state.on_navigation(*decision.target);
    if (decision.outcome == NewWindowOutcome::Popup) return make_popup(view, state);
    return nullptr;
}

}  // namespace

}  // namespace host::gtk

namespace host::port {

std::expected<void, HostError> create_window(Native& app, WindowOptions params) {
    using namespace gtk;
    if (!app.web_context)
        return std::unexpected(HostError{"windows can only be created while the application runs"});

    auto manager = make_manager(app, params.init_scripts);
    const bool filter_navigation = params.navigation_scope && params.on_navigation;
    std::shared_ptr<FirstLoad> first_load;
    if (filter_navigation) {
        first_load = std::make_shared<FirstLoad>();
        first_load->uri = params.url.href;
        GCharPtr store_dir(g_build_filename(g_get_user_cache_dir(),
                                            app.state.context.manifest.identifier.c_str(),
                                            "navigation-filter", nullptr));
        load_with_navigation_filter(manager.get(), store_dir.get(), *params.navigation_scope,
                                    [first_load](WebKitUserContentFilter* filter) {
                                        first_load->filtered = filter != nullptr;
                                        if (filter)
                                            first_load->filter =
                                                FilterPtr(webkit_user_content_filter_ref(filter),
                                                          FilterUnref{});
                                        issue_first_load(*first_load);
                                    });
    }

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), params.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), params.inner_size.width,
                                params.inner_size.height);
    if (params.min_inner_size) {
        GdkGeometry geometry{};
        geometry.min_width = params.min_inner_size->width;
        geometry.min_height = params.min_inner_size->height;
        gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &geometry, GDK_HINT_MIN_SIZE);
    }
    if (params.center) gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);

    GtkWidget* view =
        GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app.web_context.get(),
                                "user-content-manager", manager.get(), nullptr));
    gtk_widget_set_name(view, params.label.c_str());
    attach_bridge(app, manager.get(), WEBKIT_WEB_VIEW(view), params.label);
    no_speculative_connections(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)));
    auto* state = new WebWindow{};
    state->app = &app;
    state->label = params.label;
    state->title = params.title;
    state->init_scripts = params.init_scripts;
    state->new_windows.emplace(params);
    state->on_navigation = std::move(params.on_navigation);
    state->scope = params.navigation_scope;
    state->recovery_page = std::move(params.recovery_page);
    state->load_error_page = std::move(params.load_error_page);
    state->address = params.url.href;
    connect_view(WEBKIT_WEB_VIEW(view), state);

    gtk_container_add(GTK_CONTAINER(window), attach_shortcuts(WEBKIT_WEB_VIEW(view)));
    gtk_widget_set_name(window, params.label.c_str());
    g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroy), &app);
    attach_closing(GTK_WINDOW(window), WEBKIT_WEB_VIEW(view), std::move(params.leave_question));
    app.windows.emplace(params.label, GTK_WINDOW(window));

    if (first_load) {
        first_load->view = GObjectPtr<WebKitWebView>::ref(WEBKIT_WEB_VIEW(view));
        first_load->window = GObjectPtr<GtkWidget>::ref(window);
        first_load->state = state;
        issue_first_load(*first_load);
    } else {
        webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), params.url.href.c_str());
        gtk_widget_show_all(window);
    }
    return {};
}

}  // namespace host::port
