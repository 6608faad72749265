// Profile and local origin of the application's web views.
//
// Before the engine opens the profile, its SQLite stores are checked by their headers; a
// damaged one is set aside beside itself (the engine starts that store afresh) and said on
// the diagnostic stream. A data folder that cannot be written is said once per start, on the
// diagnostic stream and in a German desktop notification; the program runs on without
// keeping sign-ins.
#include <gio/gio.h>

#include <string>
#include <vector>

#include "core/app/profile_start.hpp"
#include "platform/gtk/native.hpp"

namespace host::gtk {
namespace {

void serve_local(WebKitURISchemeRequest* request, gpointer user_data) {
    const auto* content = static_cast<const LocalContent*>(user_data);
    const char* host_name = nullptr;
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    // Only localapp://host is the local origin; any other host of the scheme is not served.
    GCharPtr parsed_host;
    if (uri) {
        GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
        if (parsed) {
            if (g_uri_get_host(parsed)) parsed_host.reset(g_strdup(g_uri_get_host(parsed)));
            g_uri_unref(parsed);
        }
        host_name = parsed_host.get();
    }
    if (!host_name || std::string_view(host_name) != "host") {
        GErrorPtr error(g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "unknown local host"));
        webkit_uri_scheme_request_finish_error(request, error.get());
        return;
    }
    const char* path = webkit_uri_scheme_request_get_path(request);
    const auto entry = content->resolve(path ? path : "/");
    if (!entry) {
        GErrorPtr error(g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no local content"));
        webkit_uri_scheme_request_finish_error(request, error.get());
        return;
    }
    // The bytes are compiled in; the stream reads them in place.
    auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_data(
        entry->data.data(), static_cast<gssize>(entry->data.size()), nullptr));
    const std::string mime(entry->mime_type);
    webkit_uri_scheme_request_finish(request, stream.get(), static_cast<gint64>(entry->data.size()),
                                     mime.c_str());
}

}  // namespace

void check_profile(port::Native& app) {
    const std::string& id = app.state.context.manifest.identifier;
    GCharPtr data_dir(g_build_filename(g_get_user_data_dir(), id.c_str(), nullptr));
    GDateTime* now = g_date_time_new_now_local();
    GCharPtr stamp(g_date_time_format(now, "%Y%m%d-%H%M%S"));
    g_date_time_unref(now);
    // WebKit's stores: the cookie jar set below, local storage and IndexedDB databases.
    const profile::StoreNames stores{.names = {"cookies.sqlite"},
                                     .endings = {".localstorage", ".sqlite3"}};
    // An unwritable folder is said; the engine then runs on without keeping anything.
    (void)prepare_profile(app.state, std::filesystem::path(data_dir.get()), stores,
                          stamp ? stamp.get() : "unknown", app.profile_notifier);
}

std::expected<GObjectPtr<WebKitWebContext>, HostError> create_web_context(
    const AppManifest& manifest, const LocalContent& content) {
    GCharPtr data_dir(
        g_build_filename(g_get_user_data_dir(), manifest.identifier.c_str(), nullptr));
    GCharPtr cache_dir(
        g_build_filename(g_get_user_cache_dir(), manifest.identifier.c_str(), nullptr));
    auto manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
        "base-data-directory", data_dir.get(), "base-cache-directory", cache_dir.get(), nullptr));
    if (!manager)
        return std::unexpected(HostError{"the website data manager could not be created"});

    // Cookies persist in the profile so that sign-ins survive a restart.
    GCharPtr cookie_file(g_build_filename(data_dir.get(), "cookies.sqlite", nullptr));
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(manager.get()), cookie_file.get(),
        WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);

    auto context = GObjectPtr<WebKitWebContext>::adopt(
        webkit_web_context_new_with_website_data_manager(manager.get()));
    if (!context) return std::unexpected(HostError{"the web context could not be created"});

    // Spelling is checked in editable fields, in the languages of the user's locale.
    webkit_web_context_set_spell_checking_enabled(context.get(), TRUE);
    std::vector<std::string> languages;
    for (const gchar* const* name = g_get_language_names(); *name; ++name) {
        const std::string_view text(*name);
        // "de_DE", "de": the forms dictionaries are named by.
        if (text == "C" || text == "POSIX" || text.find_first_of(".@") != std::string_view::npos)
            continue;
        languages.emplace_back(text);
    }
    std::vector<const gchar*> names;
    names.reserve(languages.size() + 1);
    for (const auto& language : languages) names.push_back(language.c_str());
    names.push_back(nullptr);
    if (!languages.empty())
        webkit_web_context_set_spell_checking_languages(context.get(), names.data());
    webkit_web_context_register_uri_scheme(context.get(), kLocalScheme, serve_local,
                                           const_cast<LocalContent*>(&content), nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(
        webkit_web_context_get_security_manager(context.get()), kLocalScheme);
    return context;
}

}  // namespace host::gtk
