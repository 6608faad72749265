/*
 * Calls window commands through the harness and compares their answers with the state of the fake
 * engine. A test first sets windows, screens or the pointer in h.native, then calls; for commands
 * that change a window it reads the recorded actions instead. Calls come from the web view "main",
 * whose window is meant when no label is given. Error texts are compared in full.
 */
#include <gtest/gtest.h>

#include "facility_harness.hpp"

namespace {

using nlohmann::json;

TEST(WindowFacility, QueriesAnswerFromTheWindowState) {
    test::Harness h;
    // The harness has already added "main", so this refers to the existing window, and changes
    // made through w are what the commands read.
    auto& w = h.native.windows["main"];
    w.inner_position = {10, 20};
    w.outer_size = {1300, 850};
    w.scale_factor = 2;
    w.title = "Kalmora";
    w.dark_theme = true;
    w.maximized = true;
    w.resizable = false;
    struct Case {
        const char* command;
        json expected;
    };
    const Case cases[] = {
        {"inner_position", {{"x", 10}, {"y", 20}}},
        {"outer_size", {{"width", 1300}, {"height", 850}}},
        {"scale_factor", 2.0},
        {"title", "Kalmora"},
        {"theme", "dark"},
        {"is_maximized", true},
        {"is_fullscreen", false},
        {"is_resizable", false},
        {"current_monitor", nullptr},
    };
    for (const auto& c : cases) {
        const auto out = h.call("window", c.command);
        // Tests that an answer was given, not that it is non-null: current_monitor resolves with
        // JSON null and still passes here.
        ASSERT_TRUE(out.value) << c.command << ": " << out.error.value_or("");
        EXPECT_EQ(*out.value, c.expected) << c.command;
    }
}

TEST(WindowFacility, NamesTheWindowThatIsNotThere) {
    test::Harness h;
    EXPECT_EQ(h.call("window", "title", {{"label", "gone"}}).error, "window \"gone\" not found");
    EXPECT_EQ(
        h.call("window", "title", {{"label", 7}}).error,
        "invalid args `label` for command `title`: invalid type: integer `7`, expected a string");
    // A bytes payload names no window: it is refused, not taken for the caller's.
    EXPECT_EQ(h.call_with("window", "title", host::bridge::Bytes{1}).error,
              "invalid args `label` for command `title`: command title expected a value for key "
              "label but the IPC call used a bytes payload");
    // This command is known to the facility and answered with its own error. The unknown one below
    // is taken by no facility, which the harness reports as "declined".
    EXPECT_EQ(h.call("window", "scene_identifier").error,
              "window.scene_identifier belongs to mobile platforms and is not available on this "
              "platform");
    EXPECT_EQ(h.call("window", "no_such_command").error, "declined");
}

// Both calls resolve with null, so the caller cannot tell them apart. The difference shows in the
// recorded actions, where the fixed window is missing.
TEST(WindowFacility, TogglesMaximizeOnlyForResizableWindows) {
    test::Harness h;
    h.add_window("fixed");
    h.native.windows["fixed"].resizable = false;
    EXPECT_EQ(h.call("window", "internal_toggle_maximize").value, json(nullptr));
    EXPECT_EQ(h.call("window", "internal_toggle_maximize", {{"label", "fixed"}}).value,
              json(nullptr));
    ASSERT_EQ(h.native.actions.size(), 1U);
    EXPECT_EQ(h.native.actions[0].first, "main");
    EXPECT_EQ(h.native.actions[0].second, host::port::WindowAction::ToggleMaximize);
}

// An area includes its left and top edge but not its right and bottom one, so screens side by side
// share no point. In the table, "none" means that no monitor is expected, while a null name stands
// for the right-hand screen, which was given no name.
TEST(WindowFacility, MonitorFromPointUsesHalfOpenAreas) {
    test::Harness h;
    host::port::Monitor left;
    left.name = "left";
    left.size = {1920, 1080};
    host::port::Monitor right;
    right.position = {1920, 0};
    right.size = {1280, 1024};
    right.scale_factor = 2;
    h.native.screens = {left, right};
    struct Case {
        std::int64_t x, y;
        json name;
    };
    // The left screen covers x 0 to 1919 and y 0 to 1079. The right one starts at 1920 and is 1280
    // wide, so 3199 is its last column and 3200 lies outside. Its scale factor of 2 does not
    // change these bounds.
    const Case cases[] = {{0, 0, "left"},        {1919, 1079, "left"}, {1920, 0, nullptr},
                          {3199, 1023, nullptr}, {3200, 0, "none"},    {0, 1080, "none"}};
    for (const auto& c : cases) {
        const auto out = h.call("window", "monitor_from_point", {{"x", c.x}, {"y", c.y}});
        ASSERT_TRUE(out.value) << c.x << "," << c.y;
        if (c.name == "none")
            EXPECT_TRUE(out.value->is_null()) << c.x << "," << c.y;
        else
            EXPECT_EQ((*out.value)["name"], c.name) << c.x << "," << c.y;
    }
    EXPECT_EQ(h.call("window", "monitor_from_point", {{"x", 1}}).error,
              "invalid args `y` for command `monitor_from_point`: command monitor_from_point "
              "missing required key y");
    // The second screen was given no work area. It is reported as zero by zero and not filled in
    // from the screen's size.
    EXPECT_EQ((*h.call("window", "available_monitors").value)[1]["workArea"]["size"],
              json({{"width", 0}, {"height", 0}}));
}

// Without a pointer the command is an error, not a null position; once one is set, its coordinates
// are passed on unchanged.
TEST(WindowFacility, CursorNeedsAPointer) {
    test::Harness h;
    EXPECT_EQ(h.call("window", "cursor_position").error, "no pointer device");
    h.native.pointer = host::port::Point{5, 6};
    EXPECT_EQ(h.call("window", "cursor_position").value, json({{"x", 5}, {"y", 6}}));
}

// With no native side, a query about one window is an error, but the list of windows is simply
// empty.
TEST(WindowFacility, WithoutThePlatformNothingIsAsked) {
    test::Harness h;
    h.state.native = nullptr;
    EXPECT_EQ(h.call("window", "title").error, "the application is not running");
    EXPECT_EQ(h.call("window", "get_all_windows").value, json::array());
}

}  // namespace
