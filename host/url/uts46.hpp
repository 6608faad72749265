// Unicode IDNA Compatibility Processing (UTS #46) to ASCII, non-transitional, with
// CheckHyphens off and CheckBidi and CheckJoiners on, as the URL Standard configures it;
// `strict` turns on CheckHyphens, UseSTD3ASCIIRules and VerifyDnsLength.
//
// Contract: `uts46_to_ascii` maps (IDNA Mapping Table), normalizes to NFC, breaks into
// labels at U+002E, converts "xn--" labels from Punycode and validates every label; it
// returns the domain with every non-ASCII label Punycode-encoded behind "xn--", or nullopt
// when any step recorded an error. Pure and thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host::url {

[[nodiscard]] std::optional<std::string> uts46_to_ascii(std::u32string_view domain, bool strict);

}  // namespace host::url
