// One compiled component of a URL pattern: its normalized pattern text, its matcher and
// the names of its groups.
//
// Contract: `compile_component` parses the component's pattern text with the given
// canonicalizer and options and builds its matcher; it fails on malformed text, on a
// canonicalization failure and (marked unsupported) on custom regular-expression groups.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "urlpattern/compile_error.hpp"
#include "urlpattern/component_matcher.hpp"
#include "urlpattern/part.hpp"
#include "urlpattern/pattern_parser.hpp"

namespace host::urlpattern {

struct Component {
    std::string pattern_string;
    ComponentMatcher matcher;
    std::vector<std::string> group_names;
};

[[nodiscard]] std::expected<Component, CompileError> compile_component(
    std::string_view input, const EncodingCallback& encode, const ComponentOptions& options);

// Whether a compiled protocol component matches any special scheme of the URL Standard.
bool matches_special_scheme(const Component& protocol);

}  // namespace host::urlpattern
