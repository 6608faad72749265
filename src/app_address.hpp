// The application address: where it comes from and what the navigation rule keeps of it.
//
// Contract: `address_source` picks the text to parse: the value of KALMORA_URL exactly as
// stored when it is set and valid UTF-8 (even empty or blank-padded), otherwise the
// compiled-in default. `resolve_app_address` parses that text with the WHATWG URL parser
// (no base) and takes the serialized host, or "" when there is none, as the allowed host.
// Pure: the caller reads the environment.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "url/url.hpp"

namespace kalmora {

inline constexpr std::string_view kDefaultAppAddress = "https://admin.kalmora.de/";
// The host of the default address: the hosted origin that the access policy admits.
inline constexpr std::string_view kHostedHost = "admin.kalmora.de";

struct AppAddress {
    host::url::Url url;
    std::string allowed_host;
};

std::string_view address_source(const char* env_value);
[[nodiscard]] std::expected<AppAddress, host::url::ParseError> resolve_app_address(
    const char* env_value);

}  // namespace kalmora
