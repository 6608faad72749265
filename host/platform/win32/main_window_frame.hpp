// The geometry of the main window on the monitor it opens on.
//
// Contract: `main_window_placement(style, ex_style)` takes the primary monitor (the one a new
// top-level window opens on), its DPI and work area, and the frame that a window of the given
// styles has at that DPI, and returns `place_window` for the main window: 1280 x 800 logical
// client pixels, at least 900 x 600, centred. Call it after the process has been made DPI
// aware, else every DPI reads as 96.
#pragma once

#include <windows.h>

#include "platform/win32/window_geometry.hpp"

namespace host::win32 {

inline constexpr LogicalSize kMainWindowClient{1280, 800};
inline constexpr LogicalSize kMainWindowMinClient{900, 600};

struct MonitorMetrics {
    unsigned dpi = kLogicalDpi;
    PixelRect work_area;
};

MonitorMetrics primary_monitor_metrics();
FrameInsets frame_insets(DWORD style, DWORD ex_style, unsigned dpi);
WindowPlacement main_window_placement(DWORD style, DWORD ex_style);

}  // namespace host::win32
