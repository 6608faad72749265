#include "platform/gtk/bridge_access.hpp"

#include <string>

namespace host::gtk {
namespace {

// One application per process: the one AppBuilder::build made last.
App::Native* g_native = nullptr;

}  // namespace

void register_native(App::Native& app) { g_native = &app; }

App::Native* native_of(const AppHandle& handle) {
    if (g_native && g_native->handle.get() == &handle) return g_native;
    return nullptr;
}

GtkWindow* window_by_label(App::Native& app, std::string_view label) {
    const auto it = app.windows.find(label);
    return it == app.windows.end() ? nullptr : it->second;
}

WebKitWebView* web_view_by_label(App::Native& app, std::string_view label) {
    const auto it = app.web_views.find(label);
    return it == app.web_views.end() ? nullptr : it->second;
}

void deliver_event(WebKitWebView* view, std::uint64_t callback, const nlohmann::json& payload) {
    if (!view) return;
    // JSON text is a valid script expression; bad UTF-8 is replaced rather than thrown on.
    std::string script = "window.__HOST_INTERNALS__&&window.__HOST_INTERNALS__.deliver(";
    script += std::to_string(callback);
    script += ",";
    script += payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    script += ");";
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

}  // namespace host::gtk
