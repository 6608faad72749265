/*
 * Matches the target's serialized host against the scope's three lists, where one match is enough.
 * With all lists empty, every http or https address is out of scope.
 */
#include "core/app/navigation_scope.hpp"

namespace host {
namespace {

// The size test keeps the index from wrapping, and the dot test keeps whole labels: for domain
// "example.com", "a.example.com" has '.' at 13 - 11 - 1 = 1 and matches, while "badexample.com"
// has 'd' at 2 and doesn't.
bool is_subdomain_of(std::string_view host, std::string_view domain) {
    return host.size() > domain.size() && host.ends_with(domain) &&
           host[host.size() - domain.size() - 1] == '.';
}

}  // namespace

bool in_scope(const NavigationScope& scope, const url::Url& target) {
    if (target.scheme != "http" && target.scheme != "https") return true;
    const std::string_view host =
        target.host ? std::string_view(target.host->serialized) : std::string_view();
    for (const auto& h : scope.exact_hosts) {
        if (host == h) return true;
    }
    for (const auto& d : scope.domains) {
        if (host == d || is_subdomain_of(host, d)) return true;
    }
    for (const auto& d : scope.subdomains_of) {
        if (is_subdomain_of(host, d)) return true;
    }
    return false;
}

}  // namespace host
