// Hosts of the URL Standard: domains, IPv4 and IPv6 addresses, opaque and empty hosts,
// the host parser and the host serializer.
//
// Contract: `parse_host` is the Standard's host parser (input already percent-decoded
// where the Standard says so is *not* assumed: it takes the raw host text as the URL
// parser passes it). `domain_to_ascii` is the Standard's domain to ASCII with UTS #46 as
// the Standard configures it (beStrict false). All functions are pure and thread-safe.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "url/parse_error.hpp"

namespace host::url {

enum class HostType { Domain, Ipv4, Ipv6, Opaque, Empty };

struct Host {
    HostType type = HostType::Empty;
    // The host serializer's output: the domain, dotted-decimal IPv4, "[...]"-wrapped
    // compressed IPv6, the opaque host, or "".
    std::string serialized;
    std::uint32_t ipv4 = 0;               // valid when type == Ipv4
    std::array<std::uint16_t, 8> ipv6{};  // valid when type == Ipv6
    friend bool operator==(const Host&, const Host&) = default;
};

[[nodiscard]] std::expected<Host, ParseError> parse_host(std::string_view input, bool is_opaque);
std::expected<std::string, ParseError> domain_to_ascii(std::string_view domain, bool be_strict);

}  // namespace host::url
