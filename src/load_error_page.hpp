// The page the main window shows when the application's address cannot be loaded.
//
// Contract: `load_error_page(address, error)` is the compiled-in German page
// (src/load_error_page.html with src/load_error_page.js) for a load of `address` that failed
// with `error`: the product's name, one sentence of what happened that names the address's
// host, and the button "Erneut versuchen", which loads `address`. Its script tries again by
// itself: whenever the system reports the network back, and otherwise after a pause that
// grows from 2 to 60 seconds; each try asks the server first and loads `address` only once it
// answers, so that the page stays (and keeps its pause) while the server is away. A
// certificate that is not trusted is never bypassed: the page says so and only tries again.
// Every text from outside is escaped. Pure.
#pragma once

#include <string>

#include "core/app/window_options.hpp"
#include "url/url.hpp"

namespace kalmora {

[[nodiscard]] std::string load_error_page(const host::url::Url& address, host::LoadError error);

}  // namespace kalmora
