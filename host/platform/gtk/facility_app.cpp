// The `app` facility: what page script may learn about the application and the host.
//
// Commands (bare names; the bridge routes "app.<command>" here), each answering:
//   name                      the product name from the package information
//   version                   the package version, e.g. "1.0.0"
//   identifier                the manifest's application identifier
//   bundle_type               "deb": on Linux the program is delivered as a Debian package
//   runtime_version           the web engine's version, "<major>.<minor>.<micro>"
//   supports_multiple_windows true: this host can open several windows
//   register_listener {event, handler} / remove_listener {event, handler}
//                             keep or drop a page callback for an application event; the
//                             callbacks belong to the calling web view's current document.
// No application event is emitted on this platform: the host has no events of the
// application (such as being re-opened from a dock) to report, so registered callbacks
// are kept but never called. Every other command is not this facility's.
#include <webkit2/webkit2.h>

#include <string>

#include "core/app/app_handle.hpp"
#include "core/app/semver.hpp"
#include "platform/gtk/facility_event.hpp"

namespace host::gtk {
namespace {

std::string engine_version() {
    return std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) + "." +
           std::to_string(webkit_get_micro_version());
}

class AppFacility final : public Facility {
public:
    std::string_view name() const override { return "app"; }

    bool dispatch(bridge::CommandCall& call) override {
        const std::string& c = call.command;
        std::expected<nlohmann::json, std::string> result;
        if (c == "name" || c == "version" || c == "identifier") {
            if (!call.app) result = std::unexpected(std::string("the application is not running"));
            else if (c == "name") result = call.app->package_info().name;
            else if (c == "version") result = to_string(call.app->package_info().version);
            else result = call.app->manifest().identifier;
        } else if (c == "bundle_type") {
            result = "deb";
        } else if (c == "runtime_version") {
            result = engine_version();
        } else if (c == "supports_multiple_windows") {
            result = true;
        } else if (c == "register_listener") {
            result = register_listener(call);
        } else if (c == "remove_listener") {
            result = remove_listener(call);
        } else {
            return false;
        }
        if (result) call.answer->resolve(std::move(*result));
        else call.answer->reject(std::move(result.error()));
        return true;
    }

private:
    std::expected<nlohmann::json, std::string> register_listener(const bridge::CommandCall& call) {
        auto event = read_event_name(call.command, call.args);
        if (!event) return std::unexpected(event.error());
        auto handler = read_id_arg(call.command, "handler", call.args);
        if (!handler) return std::unexpected(handler.error());
        watch_caller_document(call, registry_);
        // A callback registered twice for the same event is kept once.
        registry_->remove_callback(call.caller.webview_label, *event, *handler);
        registry_->add(call.caller.webview_label, call.caller.window_label, std::move(*event), std::nullopt, *handler);
        return nullptr;
    }

    std::expected<nlohmann::json, std::string> remove_listener(const bridge::CommandCall& call) {
        auto event = read_event_name(call.command, call.args);
        if (!event) return std::unexpected(event.error());
        auto handler = read_id_arg(call.command, "handler", call.args);
        if (!handler) return std::unexpected(handler.error());
        registry_->remove_callback(call.caller.webview_label, *event, *handler);
        return nullptr;
    }

    std::shared_ptr<ListenerRegistry> registry_ = std::make_shared<ListenerRegistry>();
};

}  // namespace

std::shared_ptr<Facility> create_app_facility() { return std::make_shared<AppFacility>(); }

}  // namespace host::gtk
