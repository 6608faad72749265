// IPv4 addresses of the URL Standard: the IPv4 parser (decimal, octal and hex parts,
// one to four parts), the "ends in a number" check and the IPv4 serializer.
//
// Contract: inputs are ASCII domains as the domain parser returns them; failures carry
// the Standard's validation error name.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "url/parse_error.hpp"

namespace host::url {

bool ends_in_a_number(std::string_view ascii_domain);
[[nodiscard]] std::expected<std::uint32_t, ParseError> parse_ipv4(std::string_view ascii_domain);
std::string serialize_ipv4(std::uint32_t address);

}  // namespace host::url
