// Where the main window goes and how small it may get: pure arithmetic on physical pixels.
//
// Contract: sizes given in logical pixels (96 per inch) are scaled to the monitor's DPI with
// rounding to the nearest pixel. `place_window` takes the wanted and the minimum client size
// (logical), the monitor's DPI, the window frame around the client area at that DPI and the
// monitor's work area (both physical), and yields the window rectangle with the client area
// at the wanted size, centred on the work area (a window larger than the work area starts at
// its left and top edge instead, so that its title bar stays reachable), and the smallest
// window size, frame included, that keeps the minimum client size. No Windows API is used.
#pragma once

namespace host::win32 {

inline constexpr int kLogicalDpi = 96;

struct LogicalSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const LogicalSize&, const LogicalSize&) = default;
};

struct PixelSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

struct PixelRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// Thickness of the frame (borders, title bar) on each side of the client area.
struct FrameInsets {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

struct WindowPlacement {
    PixelRect window;        // outer rectangle, frame included
    PixelSize min_tracking;  // smallest outer size the user can drag the window to
    friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};

int scale_to_dpi(int logical, unsigned dpi);

WindowPlacement place_window(LogicalSize client, LogicalSize min_client, unsigned dpi,
                             const FrameInsets& frame, const PixelRect& work_area);

}  // namespace host::win32
