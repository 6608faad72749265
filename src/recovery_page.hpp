// The page the main window shows when its page has stopped twice in a short time.
//
// Contract: `fill_recovery_page(page, address)` returns `page` (the compiled-in German page,
// src/recovery_page.html) with every "{{address}}" replaced by `address`, escaped for an HTML
// attribute value, so that its "Neu laden" button loads the address again. Pure.
#pragma once

#include <string>
#include <string_view>

namespace kalmora {

[[nodiscard]] std::string fill_recovery_page(std::string_view page, std::string_view address);

}  // namespace kalmora
