/*
 * Works out the main window's placement by feeding the primary monitor's DPI and work area, and
 * the frame's thickness at that same DPI, to place_window. When a system query fails, a fallback
 * value is used and the caller is not told.
 */
#include "platform/win32/main_window_frame.hpp"

#include <shellscalingapi.h>

namespace host::win32 {

MonitorMetrics primary_monitor_metrics() {
    MonitorMetrics out;
    const HMONITOR monitor = ::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (monitor != nullptr && ::GetMonitorInfoW(monitor, &info) != FALSE) {
        out.work_area = {info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom};
    } else {
        out.work_area = {0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    }
    UINT dpi_x = 0;
    UINT dpi_y = 0;
    // If this query fails, out.dpi keeps its default, kLogicalDpi.
    if (monitor != nullptr &&
        SUCCEEDED(::GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y)) && dpi_x != 0)
        out.dpi = dpi_x;
    return out;
}

FrameInsets frame_insets(DWORD style, DWORD ex_style, unsigned dpi) {
    RECT rect{0, 0, 0, 0};
    if (::AdjustWindowRectExForDpi(&rect, style, FALSE, ex_style, dpi) == FALSE) return {};
    // An empty client rectangle grows to the frame alone, with left and top negative: {-8, -31, 8,
    // 8} becomes the insets 8, 31, 8, 8.
    return {-rect.left, -rect.top, rect.right, rect.bottom};
}

WindowPlacement main_window_placement(DWORD style, DWORD ex_style) {
    const MonitorMetrics monitor = primary_monitor_metrics();
    return place_window(kMainWindowClient, kMainWindowMinClient, monitor.dpi,
                        frame_insets(style, ex_style, monitor.dpi), monitor.work_area);
}

}  // namespace host::win32
