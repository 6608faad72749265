// Scope data of a host facility: allow and deny lists of entries. The opener facility's
// URL scope is one of them: each entry holds a `url` wildcard pattern and optionally the
// application it applies to.
//
// Contract: `FacilityScope::allows_open(url, app)` is true when the URL matches the `url`
// pattern of at least one allow entry whose application condition is met and matches
// the `url` pattern of no deny entry. An entry that names no application is met only by
// a request that names none; an entry that names one is met only by a request naming
// exactly that application. Patterns are wildcard patterns (core/policy/wildcard.hpp)
// over the whole URL text, case-sensitive.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host::policy {

struct ScopeEntry {
    std::string url;                         // wildcard pattern over the whole URL text
    std::optional<std::string> application;  // the application the entry applies to
};

struct FacilityScope {
    std::vector<ScopeEntry> allow;
    std::vector<ScopeEntry> deny;

    bool allows_open(std::string_view url, std::optional<std::string_view> application) const;
};

// The error text of an open request outside the URL scope: "Not allowed to open url <url>".
std::string open_refused_message(std::string_view url);

}  // namespace host::policy
