// The `image` facility: raw RGBA images held as page resources.
//
// Contract: new {rgba, width, height} → resource id (checks in core/facilities/image_data.hpp);
// rgba {rid} → the pixel bytes as an array of numbers; size {rid} → {width, height};
// from_bytes and from_path always fail: the host carries no image decoder. GTK main thread.
#pragma once

#include <memory>

#include "core/facilities/image_data.hpp"
#include "platform/gtk/app_native.hpp"

namespace host::gtk {

// The image `rid` of the calling document, or an error text.
std::expected<std::shared_ptr<facilities::RgbaImage>, std::string> page_image(const bridge::CommandCall& call,
                                                                               std::uint32_t rid);
std::shared_ptr<Facility> create_image_facility();

}  // namespace host::gtk
