// The `window` facility: what page script may read about the host's windows, and the one
// change it may make (toggling maximized).
//
// Commands take an optional `label` naming a window (default: the calling window); an
// unknown label is an error "window \"<label>\" not found". Positions and sizes are
// physical pixels ({x, y} / {width, height}). Monitors are {name, position, size,
// workArea: {position, size}, scaleFactor}. `activity_name` and `scene_identifier` fail:
// they belong to mobile platforms.
#include <expected>
#include <functional>
#include <string>

#include "core/app/app_state.hpp"
#include "core/bridge/argument_reader.hpp"
#include "core/facilities/builtin.hpp"
#include "core/facilities/window_json.hpp"

namespace host::facilities {
namespace {

using nlohmann::json;

// The window a call is about: its `label` argument, or else the caller's window.
struct TargetWindow {
    // Borrowed, not owned. It is kept beside the info so that a handler can act on the window it
    // has just looked up.
    port::Native* native = nullptr;
    std::string label;
    // State as read during this call; handlers look it up afresh each time, so nothing is cached
    // between calls.
    port::WindowInfo info;
};

[[nodiscard]] std::expected<TargetWindow, std::string> target_window(
    AppState& state, const bridge::CommandCall& call) {
    auto label = bridge::read_optional_string_arg(call.command, "label", call.args);
    if (!label) return std::unexpected(label.error());
    std::string name = label->value_or(call.caller.window_label);
    auto native = platform(state, call);
    if (!native) return std::unexpected(native.error());
    auto info = port::window_info(**native, name);
    if (!info) return std::unexpected("window \"" + name + "\" not found");
    return TargetWindow{*native, std::move(name), std::move(*info)};
}

// A query of one window's state, answered from the backend's snapshot.
Command window_query(AppState& state, std::function<json(const port::WindowInfo&)> read) {
    // `read` is moved into the handler because the handler outlives this function. It sees only
    // the info, so a query built this way cannot reach the native side.
    return answering([&state, read = std::move(read)](const bridge::CommandCall& call) -> Result {
        auto target = target_window(state, call);
        if (!target) return std::unexpected(target.error());
        return read(target->info);
    });
}

// Wraps commands that need the platform but no particular window, so `label` is not read here.
// `run` is called only once the platform is there and can use the reference without a check.
Command with_platform(AppState& state,
                      std::function<Result(port::Native&, const bridge::CommandCall&)> run) {
    return answering([&state, run = std::move(run)](const bridge::CommandCall& call) -> Result {
        auto native = platform(state, call);
        if (!native) return std::unexpected(native.error());
        return run(**native, call);
    });
}

Result monitor_from_point(port::Native& native, const bridge::CommandCall& call) {
    const bridge::Members args(call.args);
    auto x = bridge::read_int_arg(call.command, "x", args);
    if (!x) return std::unexpected(x.error());
    auto y = bridge::read_int_arg(call.command, "y", args);
    if (!y) return std::unexpected(y.error());
    for (const auto& m : port::monitors(native)) {
        if (*x >= m.position.x && *x < m.position.x + m.size.width && *y >= m.position.y &&
            *y < m.position.y + m.size.height)
            return monitor_json(m);
    }
    return json(nullptr);
}

}  // namespace

std::shared_ptr<TableFacility> create_window_facility(AppState& state) {
    using Info = port::WindowInfo;
    CommandTable table;
    const auto query = [&](const char* name, std::function<json(const Info&)> read) {
        table[name] = window_query(state, std::move(read));
    };
    query("inner_position", [](const Info& w) { return point_json(w.inner_position); });
    query("outer_position", [](const Info& w) { return point_json(w.outer_position); });
    query("inner_size", [](const Info& w) { return extent_json(w.inner_size); });
    query("outer_size", [](const Info& w) { return extent_json(w.outer_size); });
    query("scale_factor", [](const Info& w) { return json(w.scale_factor); });
    query("title", [](const Info& w) { return json(w.title); });
    query("theme", [](const Info& w) { return json(w.dark_theme ? "dark" : "light"); });
    query("is_fullscreen", [](const Info& w) { return json(w.fullscreen); });
    query("is_minimized", [](const Info& w) { return json(w.minimized); });
    query("is_maximized", [](const Info& w) { return json(w.maximized); });
    query("is_focused", [](const Info& w) { return json(w.focused); });
    query("is_decorated", [](const Info& w) { return json(w.decorated); });
    query("is_resizable", [](const Info& w) { return json(w.resizable); });
    query("is_maximizable", [](const Info& w) { return json(w.maximizable); });
    query("is_minimizable", [](const Info& w) { return json(w.minimizable); });
    query("is_closable", [](const Info& w) { return json(w.closable); });
    query("is_visible", [](const Info& w) { return json(w.visible); });
    query("is_enabled", [](const Info& w) { return json(w.enabled); });
    query("is_always_on_top", [](const Info& w) { return json(w.always_on_top); });
    query("current_monitor",
          [](const Info& w) { return w.monitor ? monitor_json(*w.monitor) : json(nullptr); });
    table["internal_toggle_maximize"] =
        answering([&state](const bridge::CommandCall& call) -> Result {
            auto target = target_window(state, call);
            if (!target) return std::unexpected(target.error());
            // Not maximizable: nothing to toggle.
            if (target->info.resizable)
                port::window_action(*target->native, target->label,
                                    port::WindowAction::ToggleMaximize);
            return nullptr;
        });
    table["get_all_windows"] = answering([&state](const bridge::CommandCall& call) -> Result {
        json labels = json::array();
        if (platform(state, call))
            for (const auto& label : state.window_labels()) labels.push_back(label);
        return labels;
    });
    table["available_monitors"] =
        with_platform(state, [](port::Native& native, const bridge::CommandCall&) -> Result {
            json out = json::array();
            for (const auto& m : port::monitors(native)) out.push_back(monitor_json(m));
            return out;
        });
    table["primary_monitor"] =
        with_platform(state, [](port::Native& native, const bridge::CommandCall&) -> Result {
            auto m = port::primary_monitor(native);
            return m ? monitor_json(*m) : json(nullptr);
        });
    table["monitor_from_point"] = with_platform(state, monitor_from_point);
    table["cursor_position"] =
        with_platform(state, [](port::Native& native, const bridge::CommandCall&) -> Result {
            auto at = port::cursor_position(native);
            if (!at) return std::unexpected(std::string("no pointer device"));
            return point_json(*at);
        });
    for (const char* mobile : {"activity_name", "scene_identifier"}) {
        table[mobile] = answering([](const bridge::CommandCall& call) -> Result {
            return std::unexpected(
                "window." + call.command +
                " belongs to mobile platforms and is not available on this platform");
        });
    }
    return std::make_shared<TableFacility>("window", std::move(table));
}

}  // namespace host::facilities
