/*
 * Checks which key chords and mouse buttons become window actions, and which zoom factor follows
 * the current one. A chord with no action gives an empty optional.
 */
#include "core/app/shortcuts.hpp"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(Shortcuts, KeysOfABrowserWindow) {
    struct Case {
        KeyChord chord;
        std::optional<WindowShortcut> action;
    };
    using S = WindowShortcut;
    // The flags after the key are control, shift and alt, and those left out are false, so
    // {"Left", false, false, true} is Alt+Left. An extra modifier is not ignored: Ctrl+F finds,
    // but Ctrl+Alt+F does nothing.
    const Case cases[] = {
        {{"F5"}, S::reload},
        {{"F5", false, true}, S::reload_bypassing_cache},
        {{"r", true}, S::reload},
        {{"R", true, true}, S::reload_bypassing_cache},
        {{"Left", false, false, true}, S::back},
        {{"Right", false, false, true}, S::forward},
        {{"plus", true}, S::zoom_in},
        {{"plus", true, true}, S::zoom_in},  // "+" is shifted on many layouts
        {{"equal", true}, S::zoom_in},
        {{"KP_Add", true}, S::zoom_in},
        {{"minus", true}, S::zoom_out},
        {{"KP_Subtract", true}, S::zoom_out},
        {{"0", true}, S::zoom_reset},
        {{"f", true}, S::find},
        {{"p", true}, S::print},
        // Not ours: typing, other modifiers, keys the page uses.
        {{"r"}, std::nullopt},
        {{"f", true, false, true}, std::nullopt},
        {{"Left"}, std::nullopt},
        {{"Left", true}, std::nullopt},
        {{"F5", true}, std::nullopt},
        {{"p", true, true}, std::nullopt},
        {{"s", true}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shortcut_for(c.chord), c.action)
            << c.chord.key << " ctrl " << c.chord.control << " shift " << c.chord.shift << " alt "
            << c.chord.alt;
    EXPECT_EQ(shortcut_for(MouseButton::back), S::back);
    EXPECT_EQ(shortcut_for(MouseButton::forward), S::forward);
}

// Zoom moves to the next listed factor beyond the current one instead of adding a fixed amount, so
// 1.2 goes up to 1.25 and down to 1.1. At 0.3 and 3.0 it stays put, and direction 0 returns to
// 1.0.
TEST(Shortcuts, ZoomStepsLikeABrowser) {
    EXPECT_DOUBLE_EQ(next_zoom(1.0, 1), 1.1);
    EXPECT_DOUBLE_EQ(next_zoom(1.1, 1), 1.25);
    EXPECT_DOUBLE_EQ(next_zoom(1.0, -1), 0.9);
    EXPECT_DOUBLE_EQ(next_zoom(0.3, -1), 0.3);
    EXPECT_DOUBLE_EQ(next_zoom(3.0, 1), 3.0);
    EXPECT_DOUBLE_EQ(next_zoom(1.2, 1), 1.25);  // from between two steps
    EXPECT_DOUBLE_EQ(next_zoom(1.2, -1), 1.1);
    EXPECT_DOUBLE_EQ(next_zoom(2.5, 0), 1.0);
}

}  // namespace
}  // namespace host
