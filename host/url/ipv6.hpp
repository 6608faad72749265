// IPv6 addresses of the URL Standard: the IPv6 parser (with "::" compression and an
// embedded dotted IPv4 tail) and the IPv6 serializer (RFC 5952 compression).
//
// Contract: the parser takes the text between the brackets; failures carry the
// Standard's validation error name. The serializer returns the text without brackets.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "url/parse_error.hpp"

namespace host::url {

using Ipv6Pieces = std::array<std::uint16_t, 8>;

[[nodiscard]] std::expected<Ipv6Pieces, ParseError> parse_ipv6(std::string_view input);
std::string serialize_ipv6(const Ipv6Pieces& address);

}  // namespace host::url
