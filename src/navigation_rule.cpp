#include "navigation_rule.hpp"

namespace kalmora {

bool NavigationRule::operator()(const host::url::Url& target) const {
    // Other schemes, the allowed host and the two service domains stay in the window.
    if (host::in_scope(scope_, target)) return true;
    if (open_external_) open_external_(target.href);
    return false;
}

host::NavigationScope NavigationRule::scope() const {
    return scope_;
}

host::NavigationScope NavigationRule::make_scope(const std::string& allowed_host) {
    host::NavigationScope scope;
    if (!allowed_host.empty()) scope.exact_hosts.push_back(allowed_host);
    scope.domains.emplace_back(kPaymentDomain);        // the domain and its subdomains
    scope.subdomains_of.emplace_back(kBackendDomain);  // project hosts only
    return scope;
}

}  // namespace kalmora
