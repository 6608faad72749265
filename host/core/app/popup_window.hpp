// Where a popup window of the application opens, and what it is called.
//
// Contract: `place_popup` is pure. It takes what the page asked for (window.open's features:
// a position, a size, either or both left out), the opener window's rectangle and the work
// area of the monitor the opener is on, all in the same pixels, and gives the popup's
// rectangle:
//  - the size asked for, the opener's where none was asked (or a side asked as 0 or less),
//    each side at least kPopupMinSide and at most the work area's (a work area smaller than
//    the minimum gives the minimum);
//  - at the position asked for, or else centred on the opener; either way moved into the work
//    area as far as it fits (a popup wider than the area starts at its left edge).
// `PopupLabels` numbers the popups of one application: "popup-1", "popup-2", ... in the order
// they are made, never twice. No grant of the access policy names such a label, so a popup's
// pages are granted nothing. `is_popup_label` tells the labels kept for popups ("popup" and
// "popup-" followed by anything), which an application window cannot take.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

struct PopupRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PopupRect&) const = default;
};

// What window.open's features asked for; each part left out when the page did not say it.
struct PopupFeatures {
    std::optional<int> x;
    std::optional<int> y;
    std::optional<int> width;
    std::optional<int> height;
};

inline constexpr int kPopupMinSide = 100;

[[nodiscard]] PopupRect place_popup(const PopupFeatures& asked, const PopupRect& opener,
                                    const PopupRect& work_area);

[[nodiscard]] bool is_popup_label(std::string_view label);

class PopupLabels {
  public:
    [[nodiscard]] std::string next();

  private:
    std::uint64_t next_ = 1;
};

}  // namespace host
