// The main window's rectangle and minimum size on monitors of 100 % and 150 % scale.
#include <gtest/gtest.h>

#include "platform/win32/window_geometry.hpp"

namespace {

using namespace host::win32;

// Both sizes are given at 96 dpi and are scaled before the frame is added. At 144 dpi the minimum
// 900x600 becomes 1350x900, and the 12/46/12/12 frame makes it 1374x958.
constexpr LogicalSize kClient{1280, 800};
constexpr LogicalSize kMinClient{900, 600};

// Only the client sizes are scaled by `dpi`; `frame` and `work_area` go into the result as they
// stand, in pixels of the monitor. Rectangles are left, top, right, bottom, and `expected` holds
// the window's rectangle, then its minimum size.
struct PlacementCase {
    const char* what;
    unsigned dpi;
    FrameInsets frame;
    PixelRect work_area;
    WindowPlacement expected;
};

class MainWindowPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(MainWindowPlacement, ClientAreaScaledFrameAddedCentred) {
    const PlacementCase& c = GetParam();
    EXPECT_EQ(place_window(kClient, kMinClient, c.dpi, c.frame, c.work_area), c.expected) << c.what;
}

// Half pixels in centring are dropped: (1040 - 839) / 2 = 100.5 gives top 100. The work area's own
// origin is added, so 468 becomes 1920 + 468 = 2388 on the right-hand monitor. The oversized
// window keeps its full 1944x1258 and starts at the corner, where plain centring would put its
// left edge at -289.
INSTANTIATE_TEST_SUITE_P(
    Scales, MainWindowPlacement,
    ::testing::Values(
        // 1280x800 client + 8/31/8/8 frame = 1296x839 on a 1920x1040 work area.
        PlacementCase{
            "100 %", 96, {8, 31, 8, 8}, {0, 0, 1920, 1040}, {{312, 100, 1608, 939}, {916, 639}}},
        // 1920x1200 client + 12/46/12/12 frame = 1944x1258, centred on 2880x1560.
        PlacementCase{"150 %",
                      144,
                      {12, 46, 12, 12},
                      {0, 0, 2880, 1560},
                      {{468, 151, 2412, 1409}, {1374, 958}}},
        PlacementCase{"150 % on a monitor right of the primary",
                      144,
                      {12, 46, 12, 12},
                      {1920, 0, 4800, 1560},
                      {{2388, 151, 4332, 1409}, {1374, 958}}},
        PlacementCase{"work area below a top task bar",
                      96,
                      {0, 0, 0, 0},
                      {0, 40, 1920, 1080},
                      {{320, 160, 1600, 960}, {900, 600}}},
        PlacementCase{"larger than the work area: top-left edge, title bar reachable",
                      144,
                      {12, 46, 12, 12},
                      {0, 0, 1366, 728},
                      {{0, 0, 1944, 1258}, {1374, 958}}}));

// The factor is dpi / 96, so 900 at 120 dpi is 900 * 1.25 = 1125.
TEST(ScaleToDpi, RoundsToTheNearestPixel) {
    EXPECT_EQ(scale_to_dpi(1280, 96), 1280);
    EXPECT_EQ(scale_to_dpi(1280, 144), 1920);
    EXPECT_EQ(scale_to_dpi(900, 120), 1125);
    EXPECT_EQ(scale_to_dpi(1, 144), 2);  // 1.5 rounds up
    EXPECT_EQ(scale_to_dpi(3, 120), 4);  // 3.75
    EXPECT_EQ(scale_to_dpi(800, 168), 1400);
}

}  // namespace
