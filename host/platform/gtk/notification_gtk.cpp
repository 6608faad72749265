// The desktop notification service on the freedesktop notification interface
// (org.freedesktop.Notifications.Notify on the session bus, through GDBus).
//
// Showing is asynchronous and fire and forget: `show` hands the request to GDBus and returns
// at once; the reply, or the error of a missing or hung notification daemon, is read and
// dropped later on the main loop. Nothing ever waits on the bus, so no daemon can block the
// program. Each notification is attributed to the application: app_name is the product
// name, the hint "desktop-entry" the application identifier.
//
// Commands of the "notification" facility (bare names):
//   notify {options: {title, body?, ...}} -> null; title and body must be texts, other
//                                            options are not carried out
//   request_permission                    -> "granted"
//   is_permission_granted                 -> true
// Every other command is not carried ("Command <c> not found").
#include <gio/gio.h>

#include <memory>
#include <string>
#include <variant>

#include "core/app/host_scripts.hpp"
#include "core/app/notification_service.hpp"
#include "core/bridge/argument_reader.hpp"
#include "platform/gtk/gobject_ptr.hpp"

namespace host::notification {
namespace {

constexpr const char* kBusName = "org.freedesktop.Notifications";
constexpr const char* kObjectPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr const char* kDefaultAppName = "Kalmora Admin";
constexpr const char* kDefaultDesktopEntry = "de.vantor.kalmora.admin";

struct Pending {
    std::string app_name;
    std::string desktop_entry;
    Request request;
};

void on_notify_done(GObject* source, GAsyncResult* result, gpointer) {
    GError* raw = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw);
    if (reply) g_variant_unref(reply);
    gtk::GErrorPtr error(raw);  // disregarded: the page has been answered long ago
}

void send_notify(GDBusConnection* bus, const Pending& p) {
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(p.desktop_entry.c_str()));
    const gchar* const no_actions[] = {nullptr};
    GVariant* params = g_variant_new("(susss^asa{sv}i)", p.app_name.c_str(), 0u, "", p.request.title.c_str(),
                                     p.request.body.c_str(), no_actions, &hints, -1);
    g_dbus_connection_call(bus, kBusName, kObjectPath, kInterface, "Notify", params, G_VARIANT_TYPE("(u)"),
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_notify_done, nullptr);
}

// GVariant texts must be valid UTF-8; invalid sequences become U+FFFD rather than failing.
std::string valid_utf8(const std::string& text) {
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
    gtk::GCharPtr fixed(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
    return fixed.get();
}

class DbusService final : public Service {
public:
    std::vector<PageScript> page_scripts() const override { return scripts::notification_page_scripts(); }
    std::vector<PageScript> api_scripts() const override { return scripts::notification_api_scripts(); }

    std::expected<void, HostError> show(const Request& request) override {
        auto* pending = new Pending{app_name(), desktop_entry(), {valid_utf8(request.title), valid_utf8(request.body)}};
        // Connecting is asynchronous too: a session bus that does not answer blocks nothing.
        g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, pending);
        return {};
    }

    bool dispatch(bridge::CommandCall& call) override {
        if (call.command == "notify") {
            notify(call);
            return true;
        }
        if (call.command == "request_permission") {
            call.answer->resolve("granted");
            return true;
        }
        if (call.command == "is_permission_granted") {
            call.answer->resolve(true);
            return true;
        }
        return false;
    }

    // notify reads options.title and options.body only; other option members may be anything.
    bool serves_deep_arguments(std::string_view command) const override {
        return command == "notify";
    }

private:
    static void on_bus(GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        GError* raw = nullptr;
        auto bus = gtk::GObjectPtr<GDBusConnection>::adopt(g_bus_get_finish(result, &raw));
        gtk::GErrorPtr error(raw);
        if (bus) send_notify(bus.get(), *pending);
    }

    static std::string app_name() {
        const char* name = g_get_application_name();
        return name && *name ? name : kDefaultAppName;
    }

    static std::string desktop_entry() {
        GApplication* app = g_application_get_default();
        const char* id = app ? g_application_get_application_id(app) : nullptr;
        return id && *id ? id : kDefaultDesktopEntry;
    }

    // notify {options: {title: text, body?: text, ...}}.
    void notify(bridge::CommandCall& call) {
        const auto bad = [&](std::string_view key, std::string reason) {
            call.answer->reject(bridge::invalid_args_message("notify", key, reason));
        };
        const auto* args = std::get_if<nlohmann::json>(&call.args);
        if (!args) return bad("options", "command notify expected a value for key options but the IPC call used a bytes payload");
        if (!args->is_object() || !args->contains("options")) return bad("options", "command notify missing required key options");
        const auto& options = (*args)["options"];
        if (!options.is_object())
            return bad("options", "invalid type: " + bridge::describe_json_value(options) + ", expected a map");
        auto title = bridge::read_string_arg("notify", "title", nlohmann::json(options));
        if (!title) return call.answer->reject(std::move(title.error()));
        std::string body;
        if (const auto it = options.find("body"); it != options.end() && !it->is_null()) {
            auto read = bridge::read_string_arg("notify", "body", nlohmann::json(options));
            if (!read) return call.answer->reject(std::move(read.error()));
            body = std::move(*read);
        }
        (void)show({std::move(*title), std::move(body)});
        call.answer->resolve(nullptr);
    }
};

}  // namespace

std::shared_ptr<Service> create() { return std::make_shared<DbusService>(); }

}  // namespace host::notification
