// The opener facility on GIO: opening addresses with the desktop's default handler (no shell
// involved) and revealing files in the desktop's file manager over the session bus.
//
// Commands (bare names; the bridge routes "opener.<command>" here):
//   open_url {url, with?}        -> null once the address has been handed to the desktop.
//                                   Only addresses in the access policy's URL scope open; a
//                                   request naming an application (`with`) is outside it.
//                                   Refused: "Not allowed to open url <url>".
//   reveal_item_in_dir {path} or {paths: [...]}
//                                -> null once the file manager (the freedesktop FileManager1
//                                   interface on the session bus) has taken the request;
//                                   paths must be absolute.
// Opening a file path with the system is not offered: the facility has no such command.
#include <gio/gio.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "core/app/opener.hpp"
#include "core/bridge/argument_reader.hpp"
#include "platform/gtk/bridge_access.hpp"
#include "platform/gtk/gobject_ptr.hpp"

namespace host::opener {

std::expected<void, HostError> open_with_default(std::string_view uri) {
    const std::string text(uri);
    if (text.find('\0') != std::string::npos) return std::unexpected(HostError{"address contains a NUL character"});
    GError* raw = nullptr;
    if (!g_app_info_launch_default_for_uri(text.c_str(), nullptr, &raw)) {
        gtk::GErrorPtr error(raw);
        return std::unexpected(HostError{gtk::describe("cannot open the address", error.get())});
    }
    return {};
}

namespace {

using Result = std::expected<nlohmann::json, std::string>;

Result open_url(const bridge::CommandCall& call) {
    auto url = bridge::read_string_arg(call.command, "url", call.args);
    if (!url) return std::unexpected(url.error());
    std::optional<std::string> with;
    const auto& json = std::get<nlohmann::json>(call.args);  // an object: read_string_arg checked it
    if (const auto it = json.find("with"); it != json.end() && !it->is_null()) {
        auto app = bridge::read_string_arg(call.command, "with", call.args);
        if (!app) return std::unexpected(app.error());
        with = std::move(*app);
    }
    App::Native* native = call.app ? gtk::native_of(*call.app) : nullptr;
    // Without the application's policy there is no URL scope, and nothing may be opened.
    if (!native) return std::unexpected("Not allowed to open url " + *url);
    auto allowed = native->policy.allows_open(*url, with ? std::optional<std::string_view>(*with) : std::nullopt);
    if (!allowed) return std::unexpected(allowed.error());
    if (auto opened = open_with_default(*url); !opened) return std::unexpected(opened.error().message);
    return nullptr;
}

// The paths of reveal_item_in_dir: `path` (text) or `paths` (a non-empty list of texts).
std::expected<std::vector<std::string>, std::string> read_paths(const bridge::CommandCall& call) {
    const auto* json = std::get_if<nlohmann::json>(&call.args);
    if (json && json->is_object() && json->contains("paths") && !json->contains("path")) {
        const auto& list = (*json)["paths"];
        const auto bad = [&](const std::string& reason) {
            return std::unexpected(bridge::invalid_args_message(call.command, "paths", reason));
        };
        if (!list.is_array()) return bad("invalid type: " + bridge::describe_json_value(list) + ", expected a sequence");
        if (list.empty()) return bad("expected at least one path");
        std::vector<std::string> out;
        for (const auto& item : list) {
            if (!item.is_string())
                return bad("invalid type: " + bridge::describe_json_value(item) + ", expected a string");
            out.push_back(item.get<std::string>());
        }
        return out;
    }
    auto path = bridge::read_string_arg(call.command, "path", call.args);
    if (!path) return std::unexpected(path.error());
    return std::vector<std::string>{std::move(*path)};
}

void on_show_items(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::shared_ptr<bridge::Answer>> answer(static_cast<std::shared_ptr<bridge::Answer>*>(data));
    GError* raw = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw);
    if (reply) {
        g_variant_unref(reply);
        (*answer)->resolve(nullptr);
        return;
    }
    gtk::GErrorPtr error(raw);
    if (error) g_dbus_error_strip_remote_error(error.get());
    (*answer)->reject(gtk::describe("the file manager could not show the items", error.get()));
}

// Answers itself (asynchronously on success); returns an error text when it could not start.
std::optional<std::string> reveal_items(bridge::CommandCall& call) {
    auto paths = read_paths(call);
    if (!paths) return paths.error();
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    for (const auto& path : *paths) {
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
    gtk::GObjectPtr<GDBusConnection> bus = gtk::GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    if (!bus) {
        gtk::GErrorPtr error(raw);
        g_variant_builder_clear(&uris);
        return gtk::describe("the file manager could not be reached", error.get());
    }
    g_dbus_connection_call(bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                           "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_show_items,
                           new std::shared_ptr<bridge::Answer>(call.answer));
    return std::nullopt;
}

}  // namespace

bool Facility::dispatch(bridge::CommandCall& call) {
    if (call.command == "open_url") {
        auto result = open_url(call);
        if (result) call.answer->resolve(std::move(*result));
        else call.answer->reject(std::move(result.error()));
        return true;
    }
    if (call.command == "reveal_item_in_dir") {
        if (auto error = reveal_items(call)) call.answer->reject(std::move(*error));
        return true;
    }
    return false;
}

}  // namespace host::opener
