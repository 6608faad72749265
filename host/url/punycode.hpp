// Punycode (RFC 3492): the Bootstring encoding of Unicode labels into ASCII.
//
// Contract: `punycode_encode` returns the encoding of `label` (without any "xn--" prefix;
// basic code points first, then "-" when there were any, then the deltas), or nullopt when
// a counter would overflow. `punycode_decode` reverses it, accepting digits in either case;
// nullopt when the input holds a non-basic or invalid digit, ends inside a number, would
// overflow, or decodes to a basic code point, a surrogate or a value above U+10FFFF. Pure.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host::url {

[[nodiscard]] std::optional<std::string> punycode_encode(std::u32string_view label);
[[nodiscard]] std::optional<std::u32string> punycode_decode(std::string_view encoded);

}  // namespace host::url
