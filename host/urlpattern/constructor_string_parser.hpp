// The URL Pattern Standard's constructor string parser: splits a pattern written as one
// string ("https://*.example.com/:path*?q=*") into per-component pattern texts.
//
// Contract: returns the components found; a component that the string does not reach is
// absent (the caller decides its default). A hostname without a port gives port "".
// Fails only when compiling the protocol (needed to know whether it is a special scheme)
// fails. Input must be well-formed UTF-8.
#pragma once

#include <expected>
#include <string_view>

#include "urlpattern/compile_error.hpp"
#include "urlpattern/pattern_init.hpp"

namespace host::urlpattern {

[[nodiscard]] std::expected<UrlPatternInit, CompileError> parse_constructor_string(
    std::string_view input);

}  // namespace host::urlpattern
