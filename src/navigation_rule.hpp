// The main window's navigation rule: which web addresses stay in the window.
//
// Contract: `operator()` is asked before each main-frame navigation with the parsed target.
// It allows every non-http(s) scheme, the allowed host (exact, serialized form), the payment
// domain and its subdomains, and subdomains (not the domain itself) of the backend domain.
// For any other http(s) target it hands the whole serialization to `open_external` (whose
// result is of no concern) and refuses. Port, credentials, path, query and fragment play no
// part. Stateless apart from its copy of the allowed host. `scope` states the hosts that
// stay in the window declaratively (no allowed host: none of its own).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/app/navigation_scope.hpp"
#include "url/url.hpp"

namespace kalmora {

inline constexpr std::string_view kPaymentDomain = "stripe.com";
inline constexpr std::string_view kBackendDomain = "supabase.co";

class NavigationRule {
  public:
    using OpenExternal = std::function<void(std::string_view href)>;

    NavigationRule(const std::string& allowed_host, OpenExternal open_external)
        : scope_(make_scope(allowed_host)), open_external_(std::move(open_external)) {}

    bool operator()(const host::url::Url& target) const;

    // The same hosts in declarative form, for the window's navigation scope.
    host::NavigationScope scope() const;

  private:
    static host::NavigationScope make_scope(const std::string& allowed_host);
    host::NavigationScope scope_;
    OpenExternal open_external_;
};

}  // namespace kalmora
