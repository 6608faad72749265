// The command access policy: grant table, refusal table, command scopes, facility scopes.
//
// PLACEHOLDER: completed by the policy module (admission, opener URL scope, loading from
// the compiled-in grant files).
#pragma once

namespace host::policy {

class AccessPolicy {
public:
    AccessPolicy() = default;
};

}  // namespace host::policy
