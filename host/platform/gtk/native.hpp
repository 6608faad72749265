// The GTK backend's application state: port::Native on a GLib main loop, GTK and WebKitGTK.
//
// Contract: one Native per App, made by port::create_app and alive until the App goes;
// `state` outlives it. Everything here is touched on the GTK main thread only.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/app/app_state.hpp"
#include "core/app/popup_window.hpp"
#include "core/download/downloads.hpp"
#include "platform/gtk/gobject_ptr.hpp"
#include "platform/gtk/session_client.hpp"
#include "platform/gtk/unique_fd.hpp"
#include "port.hpp"

namespace host::port {
struct Native;
}  // namespace host::port

namespace host::gtk {

// Where later starts reach this instance (single_instance.cpp): stops listening when dropped,
// and a request still being read then finds `alive` expired and touches nothing.
struct InstanceListener {
    InstanceListener() = default;
    InstanceListener(const InstanceListener&) = delete;
    InstanceListener& operator=(const InstanceListener&) = delete;
    InstanceListener(InstanceListener&&) = delete;
    InstanceListener& operator=(InstanceListener&&) = delete;
    ~InstanceListener() {
        if (!service) return;
        g_socket_service_stop(service.get());
        g_socket_listener_close(G_SOCKET_LISTENER(service.get()));
    }

    GObjectPtr<GSocketService> service;
    std::shared_ptr<port::Native*> alive;
};

}  // namespace host::gtk

namespace host::port {

struct Native {
    explicit Native(AppState& owner) : state(owner) {}

    AppState& state;
    gtk::GMainLoopPtr loop;
    bool quitting = false;  // quit or fail was asked for; set before the loop may have started
    // The engine's downloads; made with the first one, and kept until the web context is gone.
    std::unique_ptr<download::Downloads> downloads;
    std::uint64_t next_download_id = 1;
    PopupLabels popup_labels;  // the labels of popup windows ("popup-<n>")
    // This process is the application's one instance: the lock it holds, and where later
    // starts ask it to show its window (single_instance.cpp).
    gtk::UniqueFd instance_lock;
    std::unique_ptr<gtk::InstanceListener> instance_listener;
    // Tells the user once that the profile cannot be kept; alive until the run ends.
    std::unique_ptr<port::Notifier> profile_notifier;
    gtk::GObjectPtr<WebKitWebContext> web_context;  // made at start-up, shared by all web views
    gtk::GObjectPtr<GdkPixbuf> default_icon;        // wraps context.default_icon_rgba in place
    std::map<std::string, GtkWindow*, std::less<>> windows;  // live windows by label; GTK owns them
    std::map<std::string, WebKitWebView*, std::less<>>
        web_views;                                // live web views by label; GTK owns them
    std::optional<HostError> failure;             // why the loop was ended early
    std::unique_ptr<gtk::SessionClient> session;  // made after the first finished load

    [[nodiscard]] GtkWindow* window(std::string_view label) const;
    [[nodiscard]] WebKitWebView* web_view(std::string_view label) const;
    // Ends the loop with `error` as the outcome of `run`.
    void fail(HostError error);
    // Ends the loop (or keeps it from starting).
    void quit();
};

}  // namespace host::port

namespace host::gtk {

// The web context of the application's profile: website data under
// $XDG_DATA_HOME/<identifier> and $XDG_CACHE_HOME/<identifier>, persistent cookies, and the
// local origin serving `content`, which must outlive the context.
[[nodiscard]] std::expected<GObjectPtr<WebKitWebContext>, HostError> create_web_context(
    const AppManifest& manifest, const LocalContent& content);

// Checks the profile before the engine opens it: damaged stores are set aside, a folder that
// cannot be written is said (web_context.cpp).
void check_profile(port::Native& app);

// Puts the web view in the widget that goes into its window, with the window's browser keys
// and buttons and its find bar (shortcuts_gtk.cpp).
[[nodiscard]] GtkWidget* attach_shortcuts(WebKitWebView* view);

// Hands the web context's downloads to the core's tracker (`Native::downloads`).
void watch_downloads(port::Native& app);

inline constexpr const char* kLocalScheme = "localapp";
static_assert(std::string_view(kLocalScheme) == port::kLocalScheme);

}  // namespace host::gtk
