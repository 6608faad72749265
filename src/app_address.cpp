/*
 * Picks the address text and parses it into the URL and the allowed host that the window is later
 * built from.
 */
#include "app_address.hpp"

#include "url/utf8.hpp"

namespace kalmora {

std::string_view address_source(const char* env_value) {
    if (env_value == nullptr) return kDefaultAppAddress;
    const std::string_view value(env_value);
    if (!host::url::utf8::is_valid(value)) return kDefaultAppAddress;
    return value;
}

std::expected<AppAddress, host::url::ParseError> resolve_app_address(const char* env_value) {
    auto parsed = host::url::parse(address_source(env_value));
    if (!parsed) return std::unexpected(parsed.error());
    AppAddress out;
    // The host is copied out first, because the next line moves the parsed URL away.
    out.allowed_host = parsed->host ? parsed->host->serialized : std::string();
    out.url = std::move(*parsed);
    return out;
}

}  // namespace kalmora
