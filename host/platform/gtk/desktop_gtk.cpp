// The port's desktop services on GLib/GIO: opening addresses with the desktop's default
// handler (no shell involved), revealing files in the file manager (the freedesktop
// FileManager1 interface on the session bus; paths must be absolute), the user's
// directories and the current directory.
#include <gio/gio.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gtk/gobject_ptr.hpp"
#include "port.hpp"

namespace host::port {
namespace {

using Done = std::function<void(std::expected<void, std::string>)>;

// Ends the request that show_items started. `data` is the heap copy of the caller's callback; the
// unique_ptr takes it back, so it is freed on both the success and the failure path after being
// called once.
void on_show_items(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Done> done(static_cast<Done*>(data));
    GError* raw = nullptr;
    // Either a reply that must be unreferenced or null with `raw` set, never both.
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw);
    if (reply) {
        g_variant_unref(reply);
        (*done)({});
        return;
    }
    gtk::GErrorPtr error(raw);
    // Drops the "GDBus.Error:<name>:" prefix that GDBus puts before a remote error, so the text
    // reads as a plain sentence.
    if (error) g_dbus_error_strip_remote_error(error.get());
    (*done)(
        std::unexpected(gtk::describe("the file manager could not show the items", error.get())));
}

// Starts the request; an error text when it could not start.
std::optional<std::string> show_items(const std::vector<std::string>& paths, Done& done) {
    // The builder owns heap memory until g_variant_new consumes it below, so each early return in
    // between has to clear it.
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    for (const auto& path : paths) {
        // c_str() would end at an embedded NUL and reveal a different, shorter path, so the NUL
        // test comes first. One bad path refuses the whole list before anything is sent.
        if (path.find('\0') != std::string::npos || !g_path_is_absolute(path.c_str())) {
            g_variant_builder_clear(&uris);
            return "cannot reveal \"" + path + "\": the path must be absolute";
        }
        GError* raw = nullptr;
        gtk::GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, &raw));
        if (!uri) {
            gtk::GErrorPtr error(raw);
            g_variant_builder_clear(&uris);
            return gtk::describe(("cannot reveal \"" + path + "\"").c_str(), error.get());
        }
        g_variant_builder_add(&uris, "s", uri.get());
    }
    GError* raw = nullptr;
    auto bus =
        gtk::GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    if (!bus) {
        gtk::GErrorPtr error(raw);
        g_variant_builder_clear(&uris);
        return gtk::describe("the file manager could not be reached", error.get());
    }
    // `done` is moved out only here, once nothing can fail synchronously any more; before this
    // point the caller still holds a usable callback. The pending call keeps its own reference to
    // the connection, so `bus` may go out of scope on return.
    g_dbus_connection_call(
        bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_show_items, new Done(std::move(done)));
    return std::nullopt;
}

// GLib returns null for a folder the user has not configured, and a std::string must not be built
// from null; such a folder is reported as empty text.
std::string special(GUserDirectory which) {
    const char* dir = g_get_user_special_dir(which);
    return dir ? dir : "";
}

}  // namespace

std::expected<void, HostError> open_with_default(std::string_view uri) {
    const std::string text(uri);
    // GLib takes a C string, which would silently cut the address at the NUL.
    if (text.find('\0') != std::string::npos)
        return std::unexpected(HostError{"address contains a NUL character"});
    GError* raw = nullptr;
    if (!g_app_info_launch_default_for_uri(text.c_str(), nullptr, &raw)) {
        gtk::GErrorPtr error(raw);
        return std::unexpected(HostError{gtk::describe("cannot open the address", error.get())});
    }
    return {};
}

void reveal_items(const std::vector<std::string>& paths,
                  std::function<void(std::expected<void, std::string>)> done) {
    // `done` runs exactly once: here, before reveal_items returns, if the request could not start,
    // otherwise later from on_show_items. Callers must cope with both timings.
    if (auto error = show_items(paths, done)) done(std::unexpected(std::move(*error)));
}

facilities::BaseDirectories base_directories() {
    facilities::BaseDirectories b;
    b.home = g_get_home_dir();
    b.data = g_get_user_data_dir();
    b.config = g_get_user_config_dir();
    b.cache = g_get_user_cache_dir();
    b.state = g_get_user_state_dir();
    b.runtime = g_get_user_runtime_dir();
    b.temp = g_get_tmp_dir();
    b.desktop = special(G_USER_DIRECTORY_DESKTOP);
    b.documents = special(G_USER_DIRECTORY_DOCUMENTS);
    b.download = special(G_USER_DIRECTORY_DOWNLOAD);
    b.music = special(G_USER_DIRECTORY_MUSIC);
    b.pictures = special(G_USER_DIRECTORY_PICTURES);
    b.public_share = special(G_USER_DIRECTORY_PUBLIC_SHARE);
    b.templates = special(G_USER_DIRECTORY_TEMPLATES);
    b.videos = special(G_USER_DIRECTORY_VIDEOS);
    return b;
}

std::string current_directory() {
    // g_get_current_dir returns a newly allocated string, which the GCharPtr frees after the copy.
    gtk::GCharPtr cwd(g_get_current_dir());
    return cwd ? cwd.get() : "/";
}

}  // namespace host::port
