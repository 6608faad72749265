/*
 * Turns a logical client size into a window rectangle and a minimum outer size. Sizes are scaled
 * first and the frame added afterwards, since the insets are already physical; the resulting outer
 * size is then centred on each axis.
 */
#include "platform/win32/window_geometry.hpp"

#include <algorithm>
#include <cstdint>

namespace host::win32 {

int scale_to_dpi(int logical, unsigned dpi) {
    const std::int64_t product = static_cast<std::int64_t>(logical) * dpi;
    const std::int64_t half = kLogicalDpi / 2;
    // Division truncates toward zero, so halves round away from it: 101 at 144 DPI is (14544 + 48)
    // / 96 = 152.
    const std::int64_t rounded =
        product >= 0 ? (product + half) / kLogicalDpi : -((-product + half) / kLogicalDpi);
    return static_cast<int>(rounded);
}

namespace {

// The start of a span of `length` centred in [low, high), or `low` when it does not fit.
int centred_start(int low, int high, int length) {
    // An oversized span makes the offset negative, and max then returns low.
    return std::max(low, low + (high - low - length) / 2);
}

}  // namespace

WindowPlacement place_window(LogicalSize client, LogicalSize min_client, unsigned dpi,
                             const FrameInsets& frame, const PixelRect& work_area) {
    const int frame_width = frame.left + frame.right;
    const int frame_height = frame.top + frame.bottom;
    const int width = scale_to_dpi(client.width, dpi) + frame_width;
    const int height = scale_to_dpi(client.height, dpi) + frame_height;
    const int left = centred_start(work_area.left, work_area.right, width);
    const int top = centred_start(work_area.top, work_area.bottom, height);

    WindowPlacement out;
    out.window = {left, top, left + width, top + height};
    out.min_tracking = {scale_to_dpi(min_client.width, dpi) + frame_width,
                        scale_to_dpi(min_client.height, dpi) + frame_height};
    return out;
}

}  // namespace host::win32
