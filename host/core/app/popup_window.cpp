#include "core/app/popup_window.hpp"

#include <algorithm>

namespace host {
namespace {

// One side: asked (the opener's where not asked), within [minimum, area].
int side(std::optional<int> asked, int opener, int area) {
    const int wanted = asked && *asked > 0 ? *asked : opener;
    return std::clamp(wanted, kPopupMinSide, std::max(kPopupMinSide, area));
}

// A start on one axis moved into [area_start, area_start + area - extent] as far as it fits.
int into(int start, int extent, int area_start, int area) {
    const int last = area_start + area - extent;
    return std::max(area_start, std::min(start, last));
}

}  // namespace

PopupRect place_popup(const PopupFeatures& asked, const PopupRect& opener,
                      const PopupRect& work_area) {
    PopupRect out;
    out.width = side(asked.width, opener.width, work_area.width);
    out.height = side(asked.height, opener.height, work_area.height);
    const bool positioned = asked.x.has_value() || asked.y.has_value();
    const int x =
        positioned ? asked.x.value_or(work_area.x) : opener.x + (opener.width - out.width) / 2;
    const int y =
        positioned ? asked.y.value_or(work_area.y) : opener.y + (opener.height - out.height) / 2;
    out.x = into(x, out.width, work_area.x, work_area.width);
    out.y = into(y, out.height, work_area.y, work_area.height);
    return out;
}

bool is_popup_label(std::string_view label) {
    return label == "popup" || label.starts_with("popup-");
}

std::string PopupLabels::next() {
    return "popup-" + std::to_string(next_++);
}

}  // namespace host
