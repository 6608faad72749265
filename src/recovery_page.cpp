/*
 * Puts the HTML-escaped address into the page through the shared `fill`.
 */
#include "recovery_page.hpp"

#include "page_template.hpp"

namespace kalmora {

std::string fill_recovery_page(std::string_view page, std::string_view address) {
    return fill(page, {{"address", html_escaped(address)}});
}

}  // namespace kalmora
