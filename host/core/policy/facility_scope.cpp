/*
 * Tests a URL against allow entries, then deny entries, so a deny match overrides any allow match.
 */
#include "core/policy/facility_scope.hpp"

#include <algorithm>

#include "core/policy/wildcard.hpp"

namespace host::policy {

bool FacilityScope::allows_open(std::string_view url,
                                std::optional<std::string_view> application) const {
    const auto app_met = [&](const ScopeEntry& e) {
        // An entry without an application is not a wildcard: it fails a request that names one.
        if (!e.application) return !application.has_value();
        return application.has_value() && *application == *e.application;
    };
    // Application and URL must fit in the same entry. An empty allow list permits nothing.
    const bool allowed = std::ranges::any_of(
        allow, [&](const ScopeEntry& e) { return app_met(e) && wildcard_match(e.url, url); });
    if (!allowed) return false;
    // A deny entry refuses the URL whichever application is asked for.
    return std::ranges::none_of(deny,
                                [&](const ScopeEntry& e) { return wildcard_match(e.url, url); });
}

std::string open_refused_message(std::string_view url) {
    std::string out = "Not allowed to open url ";
    out.append(url);
    return out;
}

}  // namespace host::policy
