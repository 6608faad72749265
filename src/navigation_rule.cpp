#include "navigation_rule.hpp"

namespace kalmora {
namespace {

bool is_subdomain_of(std::string_view host, std::string_view domain) {
    return host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.';
}

}  // namespace

bool NavigationRule::operator()(const host::url::Url& target) const {
    if (target.scheme != "http" && target.scheme != "https") return true;
    const std::string_view host = target.host ? std::string_view(target.host->serialized) : std::string_view();
    if (host == allowed_host_) return true;
    if (host == kPaymentDomain || is_subdomain_of(host, kPaymentDomain)) return true;
    if (is_subdomain_of(host, kBackendDomain)) return true;
    if (open_external_) open_external_(target.href);
    return false;
}

host::NavigationScope NavigationRule::scope() const {
    host::NavigationScope scope;
    if (!allowed_host_.empty()) scope.exact_hosts.push_back(allowed_host_);
    scope.domains.emplace_back(kPaymentDomain);
    scope.subdomains_of.emplace_back(kBackendDomain);
    return scope;
}

}  // namespace kalmora
