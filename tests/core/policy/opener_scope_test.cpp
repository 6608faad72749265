// The opener's URL scope.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/policy/facility_scope.hpp"
#include "policy_fixture.hpp"

namespace {

// Runs the scope loaded from the grant files, so a change to its URL entries shows up here as well
// as in the grant table test.
TEST(OpenerScope, CompiledInScope) {
    struct Case {
        const char* url;
        std::optional<std::string> application;
        bool allowed;
    };
    const Case cases[] = {
        {"mailto:support@kalmora.de", std::nullopt, true},
        {"tel:+49301234567", std::nullopt, true},
        {"http://example.com/", std::nullopt, true},
        {"https://example.com/a?b#c", std::nullopt, true},
        {"https://", std::nullopt, true},
        {"mailto:", std::nullopt, true},
        {"file:///etc/passwd", std::nullopt, false},
        {"javascript:alert(1)", std::nullopt, false},
        {"HTTPS://x", std::nullopt, false},
        {"Mailto:x@y.de", std::nullopt, false},
        {"ftp://example.com/", std::nullopt, false},
        {"http:/example.com", std::nullopt, false},
        {" https://example.com", std::nullopt, false},
        {"", std::nullopt, false},
        {"/etc/passwd", std::nullopt, false},
        {"https://example.com/", std::string("firefox"), false},
        {"mailto:x@y.de", std::string(""), false},
    };
    const auto& policy = policy_test::real_policy();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // The view points into `c.application`, which lives as long as `cases`, so it stays valid
        // during the call.
        const std::optional<std::string_view> app =
            c.application ? std::optional<std::string_view>(*c.application) : std::nullopt;
        auto r = policy.allows_open(c.url, app);
        ASSERT_EQ(r.has_value(), c.allowed);
        if (!r) {
            // The refusal repeats the URL unchanged, also when it is empty.
            EXPECT_EQ(r.error(), std::string("Not allowed to open url ") + c.url);
        }
    }
}

// Uses a scope built by hand, because the compiled-in one has neither application names nor deny
// entries.
TEST(OpenerScope, ApplicationConditionsAndDenyEntries) {
    const host::policy::FacilityScope scope{
        .allow = {{"https://*", std::nullopt}, {"http://*", std::string("viewer")}},
        .deny = {{"https://blocked.example/*", std::nullopt}},
    };
    struct Case {
        const char* url;
        std::optional<std::string_view> application;
        bool allowed;
    };
    const Case cases[] = {
        {"https://a.example/", std::nullopt, true},
        {"https://a.example/", "viewer", false},  // the https entry names no application
        {"http://a.example/", "viewer", true},
        {"http://a.example/", "Viewer", false},
        {"http://a.example/", std::nullopt, false},  // the http entry names one
        {"https://blocked.example/x", std::nullopt, false},
        {"https://blocked.example", std::nullopt, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scope.allows_open(c.url, c.application), c.allowed) << c.url;
    }
}

}  // namespace
