#include "platform/gtk/navigation_filter.hpp"

#include <filesystem>
#include <memory>
#include <system_error>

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

constexpr const char* kFilterName = "main-frame-navigation";

// One compile of the rules: first into the profile's folder, then (if that fails) into a
// private temporary folder.
struct FilterJob {
    GObjectPtr<WebKitUserContentManager> manager;
    std::string rules;
    std::function<void(bool)> ready;
    std::string temp_dir;  // set while compiling into the temporary folder
};

void compile(std::unique_ptr<FilterJob> job, const std::string& dir);

void on_filter_saved(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<FilterJob> job(static_cast<FilterJob*>(data));
    auto store = GObjectPtr<WebKitUserContentFilterStore>::adopt(WEBKIT_USER_CONTENT_FILTER_STORE(source));
    GError* raw = nullptr;
    WebKitUserContentFilter* filter =
        webkit_user_content_filter_store_save_finish(store.get(), result, &raw);
    GErrorPtr error(raw);
    if (!job->temp_dir.empty()) {
        // The compiled rules are mapped into memory once loaded; the files are not needed.
        std::error_code ignored;
        std::filesystem::remove_all(job->temp_dir, ignored);
    }
    if (filter) {
        webkit_user_content_manager_add_filter(job->manager.get(), filter);
        webkit_user_content_filter_unref(filter);
        job->ready(true);
        return;
    }
    if (job->temp_dir.empty()) {
        GCharPtr temp(g_dir_make_tmp("kalmora-navigation-XXXXXX", nullptr));
        if (temp) {
            job->temp_dir = temp.get();
            const std::string dir = job->temp_dir;
            compile(std::move(job), dir);
            return;
        }
    }
    job->ready(false);
}

void compile(std::unique_ptr<FilterJob> job, const std::string& dir) {
    GBytes* bytes = g_bytes_new(job->rules.data(), job->rules.size());
    WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(dir.c_str());
    webkit_user_content_filter_store_save(store, kFilterName, bytes, nullptr, on_filter_saved, job.release());
    g_bytes_unref(bytes);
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

void load_with_navigation_filter(WebKitUserContentManager* manager, std::string store_dir,
                                 const NavigationScope& scope, std::function<void(bool filtered)> ready) {
    auto job = std::make_unique<FilterJob>(
        FilterJob{GObjectPtr<WebKitUserContentManager>::ref(manager), navigation_filter_rules(scope), std::move(ready), {}});
    compile(std::move(job), store_dir);
}

}  // namespace host::gtk
