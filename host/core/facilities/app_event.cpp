// The `app` and `event` facilities.
//
// app (bare names; the bridge routes "app.<command>" here), each answering:
//   name                      the product name from the package information
//   version                   the package version, e.g. "1.0.0"
//   identifier                the manifest's application identifier
//   bundle_type               how the program is delivered on this platform ("deb", ...)
//   runtime_version           the web engine's version, "<major>.<minor>.<micro>"
//   supports_multiple_windows true: this host can open several windows
//   register_listener {event, handler} / remove_listener {event, handler}
//                             keep or drop a page callback for an application event; the
//                             callbacks belong to the calling web view's current document.
// No application event is emitted: the host has no events of the application (such as
// being re-opened from a dock) to report, so registered callbacks are kept but never called.
//
// event:
//   emit     {event, payload?}          -> null; reaches every listener of the event
//   emit_to  {target, event, payload?}  -> null; reaches the listeners of the target label
//   listen   {event, target?, handler}  -> listener id
//   unlisten {event, eventId}           -> null
// A listener belongs to the document that registered it: it is forgotten when its web view
// commits a new main-frame document, so a page that navigated away receives nothing.
#include <memory>
#include <optional>
#include <string>

#include "core/app/app_state.hpp"
#include "core/app/semver.hpp"
#include "core/bridge/argument_reader.hpp"
#include "core/facilities/builtin.hpp"
#include "core/facilities/listeners.hpp"

namespace host::facilities {
namespace {

using nlohmann::json;

// A registry whose listeners go with their document.
std::shared_ptr<ListenerRegistry> document_registry(AppState& state) {
    auto registry = std::make_shared<ListenerRegistry>();
    state.on_document_change([weak = std::weak_ptr(registry)](std::string_view webview) {
        if (auto live = weak.lock()) live->clear(webview);
    });
    return registry;
}

// The optional `target` label of listen: absent or null means any target.
[[nodiscard]] std::expected<std::optional<std::string>, std::string> read_optional_target(
    std::string_view command, const bridge::Arguments& args) {
    const nlohmann::json& json = bridge::Members(args).object();
    const auto it = json.find("target");
    if (it == json.end() || it->is_null()) return std::optional<std::string>{};
    if (!it->is_string()) {
        return std::unexpected(bridge::invalid_args_message(
            command, "target",
            "invalid type: " + bridge::describe_json_value(*it) + ", expected a string or null"));
    }
    return std::optional<std::string>(it->get<std::string>());
}

json payload_of(const bridge::Arguments& args) {
    const nlohmann::json& json = bridge::Members(args).object();
    const auto it = json.find("payload");
    return it == json.end() ? nlohmann::json(nullptr) : *it;
}

// The application's own data, read from the handle of the call.
template <class Read>
Command app_data(Read read) {
    return answering([read](const bridge::CommandCall& call) -> Result {
        if (!call.app) return std::unexpected(std::string("the application is not running"));
        return read(*call.app);
    });
}

}  // namespace

std::shared_ptr<TableFacility> create_app_facility(AppState& state) {
    auto registry = document_registry(state);
    CommandTable table;
    table["name"] = app_data([](const AppHandle& app) { return json(app.package_info().name); });
    table["version"] =
        app_data([](const AppHandle& app) { return json(to_string(app.package_info().version)); });
    table["identifier"] =
        app_data([](const AppHandle& app) { return json(app.manifest().identifier); });
    table["bundle_type"] =
        answering([](const bridge::CommandCall&) -> Result { return port::bundle_type(); });
    table["runtime_version"] =
        answering([](const bridge::CommandCall&) -> Result { return port::engine_version(); });
    table["supports_multiple_windows"] =
        answering([](const bridge::CommandCall&) -> Result { return true; });
    table["register_listener"] = answering([registry](const bridge::CommandCall& call) -> Result {
        auto event = read_event_name(call.command, call.args);
        if (!event) return std::unexpected(event.error());
        auto handler = bridge::read_id_arg(call.command, "handler", call.args);
        if (!handler) return std::unexpected(handler.error());
        // A callback registered twice for the same event is kept once.
        registry->remove_callback(call.caller.webview_label, *event, *handler);
        registry->add(call.caller.webview_label, call.caller.window_label, std::move(*event),
                      std::nullopt, *handler);
        return nullptr;
    });
    table["remove_listener"] = answering([registry](const bridge::CommandCall& call) -> Result {
        auto event = read_event_name(call.command, call.args);
        if (!event) return std::unexpected(event.error());
        auto handler = bridge::read_id_arg(call.command, "handler", call.args);
        if (!handler) return std::unexpected(handler.error());
        registry->remove_callback(call.caller.webview_label, *event, *handler);
        return nullptr;
    });
    return std::make_shared<TableFacility>("app", std::move(table));
}

std::shared_ptr<TableFacility> create_event_facility(AppState& state) {
    auto registry = document_registry(state);
    const auto emit = [&state, registry](bool targeted) {
        return answering([&state, registry, targeted](const bridge::CommandCall& call) -> Result {
            std::optional<std::string> target;
            if (targeted) {
                auto t = bridge::read_string_arg(call.command, "target", call.args);
                if (!t) return std::unexpected(t.error());
                target = std::move(*t);
            }
            auto event = read_event_name(call.command, call.args);
            if (!event) return std::unexpected(event.error());
            const json payload = payload_of(call.args);
            auto native = platform(state, call);
            for (const auto& l : registry->recipients(*event, target)) {
                if (native)
                    port::evaluate_script(
                        **native, l.webview,
                        delivery_script(l.callback, event_message(*event, l.id, payload)));
            }
            return nullptr;
        });
    };
    CommandTable table;
    table["emit"] = emit(false);
    table["emit_to"] = emit(true);
    table["listen"] = answering([registry](const bridge::CommandCall& call) -> Result {
        auto event = read_event_name(call.command, call.args);
        if (!event) return std::unexpected(event.error());
        auto handler = bridge::read_id_arg(call.command, "handler", call.args);
        if (!handler) return std::unexpected(handler.error());
        auto target = read_optional_target(call.command, call.args);
        if (!target) return std::unexpected(target.error());
        return registry->add(call.caller.webview_label, call.caller.window_label, std::move(*event),
                             std::move(*target), *handler);
    });
    table["unlisten"] = answering([registry](const bridge::CommandCall& call) -> Result {
        auto event = read_event_name(call.command, call.args);
        if (!event) return std::unexpected(event.error());
        auto id = bridge::read_id_arg(call.command, "eventId", call.args);
        if (!id) return std::unexpected(id.error());
        // Unknown ids are already gone: removing twice is not an error.
        registry->remove(call.caller.webview_label, *event, *id);
        return nullptr;
    });
    return std::make_shared<TableFacility>("event", std::move(table));
}

}  // namespace host::facilities
