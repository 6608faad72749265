// URL patterns of the URL Pattern Standard, compiled from the constructor string form.
//
// Contract: `UrlPattern::compile` follows the Standard's constructor string parser and
// component compilation. Supported: fixed text, the full wildcard `*`, named groups
// `:name` with the modifiers `?`, `+`, `*`, and `{...}` groups. Anything else (custom
// regular-expression groups, for example) fails to compile with a clear error instead
// of matching differently. `compile_grant` applies the completions used for grant
// patterns: a missing or empty path, or "/", becomes "*"; a missing or empty query and
// fragment become "*"; a missing port becomes "" when a host is given.
// Compiled patterns are immutable and safe to share between threads.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "url/url.hpp"

namespace host::urlpattern {

struct CompileError {
    std::string message;
};

class UrlPattern {
public:
    static std::expected<UrlPattern, CompileError> compile(
        std::string_view pattern, std::optional<std::string_view> base_url = std::nullopt);
    static std::expected<UrlPattern, CompileError> compile_grant(std::string_view pattern);

    // Whether the parsed URL matches every component.
    bool matches(const url::Url& url) const;

    // ... component accessors and exec() added by the implementation.
};

}  // namespace host::urlpattern
