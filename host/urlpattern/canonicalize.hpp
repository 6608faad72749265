// Canonicalization of URL component text, as URL patterns need it: the encoding
// callbacks applied to fixed pattern text, and the canonical form of component values
// given to exec()/test() as separate fields.
//
// Contract: each function runs the WHATWG URL parser the way the URL Pattern Standard
// describes (on a dummy "https://dummy.invalid/" URL, with a state override where the
// Standard uses one) and returns the component's canonical text, or a CompileError
// naming the component and the URL parser's error. Empty text is returned unchanged.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "urlpattern/compile_error.hpp"

namespace host::urlpattern::canon {

using Result = std::expected<std::string, CompileError>;

Result protocol(std::string_view value);
Result username(std::string_view value);
Result password(std::string_view value);
Result hostname(std::string_view value);
Result ipv6_hostname(std::string_view value);
// `protocol_value`, when given, is the scheme whose default port is dropped; without it
// no port number is dropped.
Result port(std::string_view value, std::optional<std::string_view> protocol_value = std::nullopt);
Result pathname(std::string_view value);
Result opaque_pathname(std::string_view value);
Result search(std::string_view value);
Result hash(std::string_view value);

}  // namespace host::urlpattern::canon
