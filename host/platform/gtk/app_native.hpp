// The GTK backend's side of host::App: the native application state shared by the
// backend's source files.
//
// Contract: one Native per App, created by AppBuilder::build and alive for the rest of the
// process (App::run never returns). Everything here is touched on the GTK main thread only,
// except `handle`, which is read-only and shared with commands.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/app/app.hpp"
#include "platform/gtk/gobject_ptr.hpp"

namespace host {

struct App::Native {
    App* owner = nullptr;
    AppContext context;
    policy::AccessPolicy policy;
    std::vector<std::shared_ptr<Facility>> facilities;
    bridge::CommandHandler handler;
    SetupStep setup;
    bool setup_done = false;
    std::shared_ptr<AppHandle> handle;

    gtk::GObjectPtr<GtkApplication> application;
    gtk::GObjectPtr<WebKitWebContext> web_context;  // made at start-up, shared by all web views
    gtk::GObjectPtr<GdkPixbuf> default_icon;        // wraps context.default_icon_rgba in place
    std::map<std::string, GtkWindow*, std::less<>> windows;  // live windows by label; GTK owns them
    std::map<std::string, WebKitWebView*, std::less<>> web_views;  // live web views by label; GTK owns them

    // The host's scripts for every top-level document, in running order: bridge scripts,
    // the facilities' page scripts, then (host page API on) the host's page-side modules and
    // the facilities' API scripts.
    std::vector<PageScript> host_scripts() const;
};

}  // namespace host

namespace host::gtk {

// The web context of the application's profile: website data under
// $XDG_DATA_HOME/<identifier> and $XDG_CACHE_HOME/<identifier>, persistent cookies, and the
// local origin serving `content`, which must outlive the context.
std::expected<GObjectPtr<WebKitWebContext>, HostError> create_web_context(const AppManifest& manifest,
                                                                          const LocalContent& content);

// Creates one window with its web view; the application owns it from then on.
std::expected<WindowHandle, HostError> create_web_window(App::Native& app, WindowSpec params);

inline constexpr const char* kLocalScheme = "localapp";

}  // namespace host::gtk
