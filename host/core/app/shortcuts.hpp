// The keys and mouse buttons a browser window answers, the same on every platform.
//
// Contract: `shortcut_for(chord)` names the window's action for a key chord that the page did
// not keep for itself (a page that handles a key and prevents its default keeps it), or
// nothing: F5 and Ctrl+R reload, Ctrl+Shift+R and Shift+F5 reload bypassing the cache,
// Alt+Left / Alt+Right and the mouse's back and forward buttons go back and forward,
// Ctrl+plus (also Ctrl+equal and the keypad's plus), Ctrl+minus and Ctrl+0 zoom, Ctrl+F finds,
// Ctrl+P prints (back and forward may be taken before the page where the engine counts
// arrow keys as handled). Key names are the port's ("F5", "r", "Left", "plus", "KP_Add"); letters
// are matched without regard to case. `next_zoom(level, step)` is the zoom level one step in
// (`step` > 0) or out (< 0) from `level` on a browser's scale of steps from 30 % to 300 %;
// `step` 0 is 100 %. Pure.
#pragma once

#include <optional>
#include <string_view>

namespace host {

enum class WindowShortcut {
    reload,
    reload_bypassing_cache,
    back,
    forward,
    zoom_in,
    zoom_out,
    zoom_reset,
    find,
    print,
};

struct KeyChord {
    std::string_view key;
    bool control = false;
    bool shift = false;
    bool alt = false;
};

enum class MouseButton { back, forward };

[[nodiscard]] std::optional<WindowShortcut> shortcut_for(const KeyChord& chord);
[[nodiscard]] WindowShortcut shortcut_for(MouseButton button);
[[nodiscard]] double next_zoom(double level, int step);

}  // namespace host
