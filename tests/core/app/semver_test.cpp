/*
 * Checks that version text parses into numbers and identifier lists, and that malformed text gives
 * an error with its reason. Accepted text is also written back with to_string(), so the parser and
 * the formatter check each other.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app/semver.hpp"

namespace {

TEST(SemVer, ParsesValidVersions) {
    struct Case {
        std::string text;
        host::SemVer expected;
    };
    // Only the first hyphen starts the pre-release part, so "0.x-y" splits at the dot into "0" and
    // "x-y". Build identifiers may keep leading zeros, as "007" does. The largest number is 2^64 -
    // 1.
    const std::vector<Case> cases = {
        {"1.0.0", {1, 0, 0, {}, {}}},
        {"0.0.0", {0, 0, 0, {}, {}}},
        {"10.20.30", {10, 20, 30, {}, {}}},
        {"1.2.3-alpha.1", {1, 2, 3, {"alpha", "1"}, {}}},
        {"1.2.3-0.x-y", {1, 2, 3, {"0", "x-y"}, {}}},
        {"1.2.3+build.007", {1, 2, 3, {}, {"build", "007"}}},
        {"1.2.3-rc.1+exp.sha.5114f85", {1, 2, 3, {"rc", "1"}, {"exp", "sha", "5114f85"}}},
        {"18446744073709551615.0.0", {18446744073709551615ull, 0, 0, {}, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto v = host::parse_semver(c.text);
        ASSERT_TRUE(v) << v.error().message;
        EXPECT_EQ(*v, c.expected);
        EXPECT_EQ(host::to_string(*v), c.text);
    }
}

TEST(SemVer, RejectsInvalidVersionsWithReason) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "major.minor.patch"},
        {"1.0", "major.minor.patch"},
        {"1.0.0.0", "patch version is not a number"},
        {"01.0.0", "leading zero"},
        {"1.00.0", "leading zero"},
        {"v1.0.0", "major version is not a number"},
        {"1.0.0-", "empty identifier"},
        {"1.0.0-a..b", "empty identifier"},
        {"1.0.0-01", "leading zero"},
        {"1.0.0+", "empty identifier"},
        {"1.0.0-a_b", "character outside"},
        {"18446744073709551616.0.0", "too large"},
        {" 1.0.0", "not a number"},
    };
    for (const auto& [text, reason] : cases) {
        SCOPED_TRACE(text);
        const auto v = host::parse_semver(text);
        ASSERT_FALSE(v);
        EXPECT_NE(v.error().message.find(reason), std::string::npos) << v.error().message;
        EXPECT_NE(v.error().message.find("invalid version"), std::string::npos);
    }
}

}  // namespace
