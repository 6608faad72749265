// The policy built from the compiled-in grant files, as the program builds it.
#pragma once

#include <gtest/gtest.h>

#include "core/policy/access_policy.hpp"
#include "grant_files_data.hpp"

namespace policy_test {

inline constexpr const char* kHostedHost = "admin.kalmora.de";

inline const host::policy::AccessPolicy& real_policy() {
    static const host::policy::AccessPolicy policy = [] {
        auto built =
            host::policy::AccessPolicy::from_json(kalmora_test_grants::grant_files(), kHostedHost);
        if (!built) {
            ADD_FAILURE() << "compiled-in grant files do not load: " << built.error();
            return host::policy::AccessPolicy{};
        }
        return std::move(*built);
    }();
    return policy;
}

}  // namespace policy_test
