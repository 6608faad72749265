// Parsing one component's pattern text into parts, and turning parts back into the
// normalized pattern text, as the URL Pattern Standard describes.
//
// Contract: `parse_pattern_string` tokenizes strictly and returns the part list; fixed
// text, prefixes and suffixes are passed through `encode` (the component's
// canonicalizer), whose failure fails parsing. `generate_pattern_string` is the
// Standard's normalized form of a part list. Regexp parts are produced here; whether they
// can be matched is the matcher's concern.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "urlpattern/compile_error.hpp"
#include "urlpattern/part.hpp"

namespace host::urlpattern {

using EncodingCallback = std::function<std::expected<std::string, CompileError>(std::string_view)>;

[[nodiscard]] std::expected<PartList, CompileError> parse_pattern_string(
    std::string_view input, const ComponentOptions& options, const EncodingCallback& encode);

std::string generate_pattern_string(const PartList& parts, const ComponentOptions& options);

// The Standard's "escape a pattern string": backslash before + * ? : { } ( ) and \.
std::string escape_pattern_string(std::string_view input);

}  // namespace host::urlpattern
