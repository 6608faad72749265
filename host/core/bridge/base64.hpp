// Base64 (RFC 4648, standard alphabet, `=` padding) for byte payloads on the bridge.
//
// Contract: `base64_decode` accepts only canonical text: length a multiple of four,
// characters of the standard alphabet, padding only at the end, and zero bits in the
// padding positions; anything else fails with a short description. Pure, no throwing.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace host::bridge {

[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> base64_decode(
    std::string_view text);

}  // namespace host::bridge
