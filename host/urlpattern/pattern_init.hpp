// The component-wise form of a URL pattern or of a URL to match ("init dictionary"), and
// its processing as the URL Pattern Standard describes.
//
// Contract: every field is optional; absent and empty are different. `process_init`
// fills components from `base_url` where the given fields are less specific, strips the
// "?"/"#"/":" separators and, for `InitKind::Url`, canonicalizes every component. It
// fails when the base URL does not parse or a component does not canonicalize.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "urlpattern/compile_error.hpp"

namespace host::urlpattern {

struct UrlPatternInit {
    std::optional<std::string> protocol;
    std::optional<std::string> username;
    std::optional<std::string> password;
    std::optional<std::string> hostname;
    std::optional<std::string> port;
    std::optional<std::string> pathname;
    std::optional<std::string> search;
    std::optional<std::string> hash;
    std::optional<std::string> base_url;

    friend bool operator==(const UrlPatternInit&, const UrlPatternInit&) = default;
};

enum class InitKind { Pattern, Url };

// `start` supplies the initial value of each component (fields left absent stay absent).
[[nodiscard]] std::expected<UrlPatternInit, CompileError> process_init(const UrlPatternInit& init,
                                                                       InitKind kind,
                                                                       const UrlPatternInit& start);

}  // namespace host::urlpattern
