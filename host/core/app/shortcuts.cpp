/*
 * Maps key chords and mouse buttons to window actions and steps the zoom level through a fixed
 * table. The chord lookup narrows by modifiers, first F5, then Alt alone, then Control without
 * Alt, so the order of its tests decides which combinations count.
 */
#include "core/app/shortcuts.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace host {
namespace {

// Must stay in ascending order, since next_zoom searches it by bisection.
constexpr std::array<double, 13> kZoomSteps = {0.3,  0.5, 0.67, 0.8, 0.9, 1.0, 1.1,
                                               1.25, 1.5, 1.75, 2.0, 2.5, 3.0};

bool is(std::string_view key, std::string_view name) {
    return key.size() == name.size() &&
           std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
               // tolower is undefined for negative values other than EOF, hence the casts to
               // unsigned char.
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

}  // namespace

std::optional<WindowShortcut> shortcut_for(const KeyChord& c) {
    const bool plain = !c.control && !c.alt;
    if (is(c.key, "F5") && plain)
        return c.shift ? WindowShortcut::reload_bypassing_cache : WindowShortcut::reload;
    if (c.alt && !c.control && !c.shift) {
        if (is(c.key, "Left")) return WindowShortcut::back;
        if (is(c.key, "Right")) return WindowShortcut::forward;
        return std::nullopt;
    }
    if (!c.control || c.alt) return std::nullopt;
    if (is(c.key, "r"))
        return c.shift ? WindowShortcut::reload_bypassing_cache : WindowShortcut::reload;
    // Comes before the Shift test because many keyboard layouts need Shift to type a plus.
    if (is(c.key, "plus") || is(c.key, "equal") || is(c.key, "KP_Add"))
        return WindowShortcut::zoom_in;
    if (c.shift) return std::nullopt;
    if (is(c.key, "minus") || is(c.key, "KP_Subtract")) return WindowShortcut::zoom_out;
    if (is(c.key, "0") || is(c.key, "KP_0")) return WindowShortcut::zoom_reset;
    if (is(c.key, "f")) return WindowShortcut::find;
    if (is(c.key, "p")) return WindowShortcut::print;
    return std::nullopt;
}

WindowShortcut shortcut_for(MouseButton button) {
    return button == MouseButton::back ? WindowShortcut::back : WindowShortcut::forward;
}

double next_zoom(double level, int step) {
    if (step == 0) return 1.0;
    const auto* begin = kZoomSteps.begin();
    const auto* end = kZoomSteps.end();
    if (step > 0) {
        // The tolerance lets a level a rounding error below a step count as that step. From 1.0
        // this gives 1.1; from 3.0 or more it stays at 3.0.
        const auto* next = std::upper_bound(begin, end, level + 1e-6);
        return next == end ? *(end - 1) : *next;
    }
    // From 1.0 the search finds 1.0 itself and the entry before it, 0.9, is the answer; from 1.05
    // it finds 1.1 and answers 1.0.
    const auto* next = std::lower_bound(begin, end, level - 1e-6);
    return next == begin ? *begin : *(next - 1);
}

}  // namespace host
