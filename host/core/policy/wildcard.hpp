// Wildcard patterns for window and web-view labels and for the opener's URL scope.
//
// Contract: `wildcard_match(pattern, text)` is true when the pattern covers the WHOLE
// text, comparing bytes exactly (case-sensitive), where each `*` in the pattern stands
// for any run of bytes, the empty run and `/` included. No other character is special.
// Runs in O(pattern × text) worst case with no recursion; pure and thread-safe.
#pragma once

#include <string_view>

namespace host::policy {

bool wildcard_match(std::string_view pattern, std::string_view text);

}  // namespace host::policy
