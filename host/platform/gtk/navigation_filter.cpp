#include "platform/gtk/navigation_filter.hpp"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "platform/gtk/gobject_ptr.hpp"

namespace host::gtk {
namespace {

// Escapes a host for the content-rule regular expressions.
std::string escape(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (std::string_view(".\\*+?()[]{}|^$/").find(c) != std::string_view::npos) out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

nlohmann::json top_frame_rule(const std::string& url_filter, const char* action) {
    return {{"trigger",
             {{"url-filter", url_filter}, {"resource-type", {"document"}}, {"load-context", {"top-frame"}}}},
            {"action", {{"type", action}}}};
}

// Serialized http(s) URLs: scheme "://", optional user info, host, optional port, then the path.
constexpr const char* kPrefix = "^https?://([^/@]*@)?";
constexpr const char* kPortAndPath = "(:[0-9]+)?/";

struct PendingLoad {
    GObjectPtr<WebKitWebView> view;
    GObjectPtr<WebKitUserContentManager> manager;
    std::string uri;
};

void on_filter_saved(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PendingLoad> pending(static_cast<PendingLoad*>(data));
    GError* raw = nullptr;
    WebKitUserContentFilter* filter =
        webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &raw);
    GErrorPtr error(raw);
    if (filter) {
        webkit_user_content_manager_add_filter(pending->manager.get(), filter);
        webkit_user_content_filter_unref(filter);
    } else {
        // Without the filter the handler still decides, only after the response has arrived.
        std::fprintf(stderr, "%s\n", describe("navigation filter not available", error.get()).c_str());
    }
    webkit_web_view_load_uri(pending->view.get(), pending->uri.c_str());
    g_object_unref(source);
}

}  // namespace

std::string navigation_filter_rules(const NavigationScope& scope) {
    nlohmann::json rules = nlohmann::json::array();
    rules.push_back(top_frame_rule("^https?://", "block"));
    for (const auto& host : scope.exact_hosts)
        rules.push_back(top_frame_rule(kPrefix + escape(host) + kPortAndPath, "ignore-previous-rules"));
    for (const auto& domain : scope.domains)
        rules.push_back(top_frame_rule(std::string(kPrefix) + "([^/@:]*\\.)?" + escape(domain) + kPortAndPath,
                                       "ignore-previous-rules"));
    for (const auto& domain : scope.subdomains_of)
        rules.push_back(top_frame_rule(std::string(kPrefix) + "[^/@:]+\\." + escape(domain) + kPortAndPath,
                                       "ignore-previous-rules"));
    return rules.dump();
}

void load_with_navigation_filter(WebKitWebView* view, WebKitUserContentManager* manager, const std::string& store_dir,
                                 const NavigationScope& scope, const std::string& uri) {
    const std::string rules = navigation_filter_rules(scope);
    GBytes* bytes = g_bytes_new(rules.data(), rules.size());
    WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(store_dir.c_str());
    auto* pending = new PendingLoad{GObjectPtr<WebKitWebView>::ref(view), GObjectPtr<WebKitUserContentManager>::ref(manager), uri};
    webkit_user_content_filter_store_save(store, "main-frame-navigation", bytes, nullptr, on_filter_saved, pending);
    g_bytes_unref(bytes);
}

}  // namespace host::gtk
