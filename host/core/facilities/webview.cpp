// The `webview` facility: the host's web views, their place and size, developer tools.
//
//   get_all_webviews -> [{label, windowLabel}]
//   webview_position {label?} -> {x, y}, webview_size {label?} -> {width, height}
//   internal_toggle_devtools {label?} -> null
// `label` defaults to the calling web view; an unknown one is an error
// "webview \"<label>\" not found".
#include <string>

#include "core/app/app_state.hpp"
#include "core/bridge/argument_reader.hpp"
#include "core/facilities/builtin.hpp"
#include "core/facilities/window_json.hpp"

namespace host::facilities {
namespace {

using nlohmann::json;

// A command on one web view, named by `label` or the calling one.
Command on_web_view(
    AppState& state,
    std::function<Result(port::Native&, const std::string&, const port::Bounds&)> run) {
    return answering([&state, run = std::move(run)](const bridge::CommandCall& call) -> Result {
        auto label = bridge::read_optional_string_arg(call.command, "label", call.args);
        if (!label) return std::unexpected(label.error());
        const std::string name = label->value_or(call.caller.webview_label);
        auto native = platform(state, call);
        if (!native) return std::unexpected(native.error());
        auto bounds = port::web_view_bounds(**native, name);
        if (!bounds) return std::unexpected("webview \"" + name + "\" not found");
        return run(**native, name, *bounds);
    });
}

}  // namespace

std::shared_ptr<TableFacility> create_webview_facility(AppState& state) {
    CommandTable table;
    table["get_all_webviews"] = answering([&state](const bridge::CommandCall& call) -> Result {
        json out = json::array();
        if (auto native = platform(state, call))
            for (const auto& view : port::web_views(**native))
                out.push_back({{"label", view.label}, {"windowLabel", view.window_label}});
        return out;
    });
    table["webview_position"] =
        on_web_view(state, [](port::Native&, const std::string&, const port::Bounds& b) -> Result {
            return point_json(b.position);
        });
    table["webview_size"] =
        on_web_view(state, [](port::Native&, const std::string&, const port::Bounds& b) -> Result {
            return extent_json(b.size);
        });
    table["internal_toggle_devtools"] = on_web_view(
        state, [](port::Native& native, const std::string& label, const port::Bounds&) -> Result {
            port::toggle_devtools(native, label);
            return nullptr;
        });
    return std::make_shared<TableFacility>("webview", std::move(table));
}

}  // namespace host::facilities
