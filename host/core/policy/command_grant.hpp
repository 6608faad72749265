// One admission rule of the command access policy.
//
// Contract: a grant covers calls from pages in the given context (`Local`: served from the
// local origin; `Remote`: page URL matches `remote_pattern`) in windows whose label
// matches one of `windows`, or web views whose label matches one of `webviews`.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace host::urlpattern {
class UrlPattern;
}

namespace host::policy {

enum class GrantContextKind { Local, Remote };

struct GrantContext {
    GrantContextKind kind = GrantContextKind::Local;
    // The pattern text as written and its compiled form; set for Remote only.
    std::string pattern_text;
    std::shared_ptr<const urlpattern::UrlPattern> pattern;
};

struct CommandGrant {
    GrantContext context;
    std::vector<std::string> windows;    // label patterns, `*` matches any run of characters
    std::vector<std::string> webviews;   // label patterns
    std::optional<std::uint64_t> scope;  // key into the command-scope table
};

}  // namespace host::policy
