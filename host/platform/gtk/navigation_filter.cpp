#include "platform/gtk/navigation_filter.hpp"

#include <filesystem>
#include <memory>
#include <system_error>

#include "core/app/content_rules.hpp"
#include "platform/gtk/gobject_ptr.hpp"

namespace host::gtk {
namespace {

constexpr std::string_view kFilterPrefix = "main-frame-navigation-";

// One set of rules on its way into a content manager: looked up in the profile's store by
// the digest of its text; compiled there when it is not stored yet; compiled in a private
// temporary folder when the profile's store cannot hold it.
struct FilterJob {
    GObjectPtr<WebKitUserContentManager> manager;
    std::string rules;
    std::string name;  // kFilterPrefix + digest of the rules
    std::string store_dir;
    std::function<void(WebKitUserContentFilter*)> ready;
    std::string temp_dir;  // set while compiling into the temporary folder
};

using JobPtr = std::unique_ptr<FilterJob>;

GObjectPtr<WebKitUserContentFilterStore> open_store(const std::string& dir) {
    return GObjectPtr<WebKitUserContentFilterStore>::adopt(
        webkit_user_content_filter_store_new(dir.c_str()));
}

void use_filter(FilterJob& job, WebKitUserContentFilter* filter) {
    webkit_user_content_manager_add_filter(job.manager.get(), filter);
    job.ready(filter);
    webkit_user_content_filter_unref(filter);
}

// Rules stored under other digests were made for other scopes or versions: dropped.
void on_identifiers(GObject* source, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<std::string> keep(static_cast<std::string*>(data));
    auto* store = WEBKIT_USER_CONTENT_FILTER_STORE(source);
    gchar** ids = webkit_user_content_filter_store_fetch_identifiers_finish(store, result);
    for (gchar** id = ids; id && *id; ++id) {
        const std::string_view name(*id);
        if (name.starts_with(kFilterPrefix) && name != *keep)
            webkit_user_content_filter_store_remove(store, *id, nullptr, nullptr, nullptr);
    }
    g_strfreev(ids);
}

void drop_stale(const FilterJob& job) {
    auto store = open_store(job.store_dir);
    webkit_user_content_filter_store_fetch_identifiers(store.get(), nullptr, on_identifiers,
                                                       new std::string(job.name));
}

void compile(JobPtr job, const std::string& dir);

void on_filter_saved(GObject* source, GAsyncResult* result, gpointer data) {
    JobPtr job(static_cast<FilterJob*>(data));
    GError* raw = nullptr;
    WebKitUserContentFilter* filter = webkit_user_content_filter_store_save_finish(
        WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &raw);
    GErrorPtr error(raw);
    if (!job->temp_dir.empty()) {
        // The compiled rules are mapped into memory once loaded; the files are not needed.
        std::error_code ignored;
        std::filesystem::remove_all(job->temp_dir, ignored);
    }
    if (filter) {
        if (job->temp_dir.empty()) drop_stale(*job);
        use_filter(*job, filter);
        return;
    }
    if (job->temp_dir.empty()) {
        GCharPtr temp(g_dir_make_tmp("navigation-rules-XXXXXX", nullptr));
        if (temp) {
            job->temp_dir = temp.get();
            const std::string dir = job->temp_dir;
            compile(std::move(job), dir);
            return;
        }
    }
    job->ready(nullptr);
}

void compile(JobPtr job, const std::string& dir) {
    auto store = open_store(dir);
    auto bytes = std::unique_ptr<GBytes, void (*)(GBytes*)>(
        g_bytes_new(job->rules.data(), job->rules.size()), g_bytes_unref);
    const std::string name = job->name;
    webkit_user_content_filter_store_save(store.get(), name.c_str(), bytes.get(), nullptr,
                                          on_filter_saved, job.release());
}

void on_filter_loaded(GObject* source, GAsyncResult* result, gpointer data) {
    JobPtr job(static_cast<FilterJob*>(data));
    WebKitUserContentFilter* filter = webkit_user_content_filter_store_load_finish(
        WEBKIT_USER_CONTENT_FILTER_STORE(source), result, nullptr);
    if (filter) return use_filter(*job, filter);
    const std::string dir = job->store_dir;
    compile(std::move(job), dir);
}

std::string digest(const std::string& text) {
    GCharPtr hex(g_compute_checksum_for_string(G_CHECKSUM_SHA256, text.data(),
                                               static_cast<gssize>(text.size())));
    return std::string(hex.get()).substr(0, 32);
}

}  // namespace

void load_with_navigation_filter(WebKitUserContentManager* manager, std::string store_dir,
                                 const NavigationScope& scope,
                                 std::function<void(WebKitUserContentFilter* filter)> ready) {
    auto job = std::make_unique<FilterJob>();
    job->manager = GObjectPtr<WebKitUserContentManager>::ref(manager);
    job->rules = navigation_content_rules(scope);
    job->name = std::string(kFilterPrefix) + digest(job->rules);
    job->store_dir = std::move(store_dir);
    job->ready = std::move(ready);
    // Without its folder the store holds nothing: compile at once instead of waiting for a
    // lookup that must fail, whose answer could only arrive once the main loop is free again.
    if (!g_file_test(job->store_dir.c_str(), G_FILE_TEST_IS_DIR)) {
        const std::string dir = job->store_dir;
        return compile(std::move(job), dir);
    }
    auto store = open_store(job->store_dir);
    const std::string name = job->name;
    webkit_user_content_filter_store_load(store.get(), name.c_str(), nullptr, on_filter_loaded,
                                          job.release());
}

}  // namespace host::gtk
