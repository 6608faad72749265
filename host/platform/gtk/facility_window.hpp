// The `window` facility: what page script may read about the host's windows, and the one
// change it may make (toggling maximized).
//
// Contract: commands take an optional `label` naming a window (default: the calling
// window); an unknown label is an error "window \"<label>\" not found". Positions and
// sizes are physical pixels ({x, y} / {width, height}, logical pixels times the window's
// scale factor). Monitors are {name, position, size, workArea: {position, size},
// scaleFactor}. `activity_name` and `scene_identifier` fail: they belong to mobile
// platforms. `target_window` and `monitor_json` are shared with the other facilities.
// GTK main thread only.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/gtk/app_native.hpp"

namespace host::gtk {

// The window a call addresses: `label` in its arguments, else the calling window.
std::expected<GtkWindow*, std::string> target_window(const bridge::CommandCall& call, const nlohmann::json& args);
nlohmann::json monitor_json(GdkMonitor* monitor);

std::shared_ptr<Facility> create_window_facility();

}  // namespace host::gtk
