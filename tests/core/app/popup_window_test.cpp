/*
 * Checks where a popup is placed and how popups are labelled. Each placement row passes the
 * requested features, the opener's rectangle and the work area to place_popup and compares all
 * four numbers of the result. The rows show the rules working together: a missing or zero side is
 * taken from the opener, the size is held between the minimum and the work area, and the position
 * is then moved inside that area. Labels are counted per PopupLabels object.
 */
#include <gtest/gtest.h>

#include <optional>

#include "core/app/popup_window.hpp"

namespace {

using host::PopupFeatures;
using host::PopupRect;

constexpr PopupRect kArea{0, 0, 1920, 1040};
constexpr PopupRect kOpener{100, 100, 1280, 800};
// Starts at x = 1920, so a popup asked for at x = 1000 has to move to 1920 and not to 0.
constexpr PopupRect kRightMonitor{1920, 0, 1280, 984};

struct Case {
    const char* name;
    PopupFeatures asked;
    PopupRect opener;
    PopupRect area;
    PopupRect expected;
};

// Centring adds half the difference in size to the opener's corner: 100 + (1280 - 500) / 2 = 490
// and 100 + (800 - 400) / 2 = 300. Moving in subtracts the size from the far edge: 1920 - 500 =
// 1420 and 1040 - 400 = 640. Where the area is smaller than the minimum of 100, the minimum wins
// and the popup extends past the area.
const Case kCases[] = {
    {"nothing asked: the opener's size, over the opener", {}, kOpener, kArea, kOpener},
    {"a size only: centred on the opener",
     {std::nullopt, std::nullopt, 500, 400},
     kOpener,
     kArea,
     {490, 300, 500, 400}},
    {"size and position as asked", {50, 60, 500, 400}, kOpener, kArea, {50, 60, 500, 400}},
    {"a side asked as 0 is the opener's", {50, 60, 0, 400}, kOpener, kArea, {50, 60, 1280, 400}},
    {"larger than the work area: the work area",
     {std::nullopt, std::nullopt, 3000, 2000},
     kOpener,
     kArea,
     kArea},
    {"smaller than the minimum: the minimum, centred",
     {std::nullopt, std::nullopt, 10, 10},
     kOpener,
     kArea,
     {690, 450, 100, 100}},
    {"past the right and bottom edges: moved in",
     {1900, 1000, 500, 400},
     kOpener,
     kArea,
     {1420, 640, 500, 400}},
    {"before the left and top edges: moved in",
     {-300, -50, 500, 400},
     kOpener,
     kArea,
     {0, 0, 500, 400}},
    {"on a monitor to the right: within its own work area",
     {1000, 10, 500, 400},
     {2000, 100, 800, 600},
     kRightMonitor,
     {1920, 10, 500, 400}},
    {"centred on an opener hanging off the area: moved in",
     {std::nullopt, std::nullopt, 800, 600},
     {1500, 700, 800, 600},
     kArea,
     {1120, 440, 800, 600}},
    {"only a left position: at the area's top",
     {300, std::nullopt, 500, 400},
     kOpener,
     kArea,
     {300, 0, 500, 400}},
    {"a work area under the minimum: the minimum at its corner",
     {std::nullopt, std::nullopt, 500, 400},
     kOpener,
     {10, 20, 80, 60},
     {10, 20, 100, 100}},
};

TEST(PopupPlacement, FollowsTheFeaturesWithinTheWorkArea) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const PopupRect got = host::place_popup(c.asked, c.opener, c.area);
        EXPECT_EQ(got.x, c.expected.x);
        EXPECT_EQ(got.y, c.expected.y);
        EXPECT_EQ(got.width, c.expected.width);
        EXPECT_EQ(got.height, c.expected.height);
    }
}

TEST(PopupLabels, NumberEachApplicationsPopupsFromOneNeverTwice) {
    host::PopupLabels labels;
    EXPECT_EQ(labels.next(), "popup-1");
    EXPECT_EQ(labels.next(), "popup-2");
    EXPECT_EQ(labels.next(), "popup-3");
    // A second object starts again at 1, so the counter is not shared between applications.
    host::PopupLabels other;
    EXPECT_EQ(other.next(), "popup-1");
}

}  // namespace
