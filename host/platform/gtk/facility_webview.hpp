// The `webview` facility: list the host's web views, read one's position and size, toggle
// the engine's inspector.
//
// Contract: commands take an optional `label` naming a web view (default: the calling web
// view); an unknown label is an error "webview \"<label>\" not found".
//   get_all_webviews → [{label, windowLabel}]
//   webview_position → {x, y}: the view's top-left corner inside its window, physical pixels
//   webview_size → {width, height}, physical pixels
//   internal_toggle_devtools → null; enables developer extras for that view and shows the
//     inspector, or closes it when it is shown. GTK main thread only.
#pragma once

#include <memory>

#include "core/app/facility.hpp"

namespace host::gtk {

std::shared_ptr<Facility> create_webview_facility();

}  // namespace host::gtk
