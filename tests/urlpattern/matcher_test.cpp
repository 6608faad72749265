// Matching semantics that the generated expressions of the URL Pattern Standard imply:
// lazy segment groups, repeated groups with prefix and suffix, optional groups that match
// nothing, case folding, and long inputs (no recursion, bounded work).
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "urlpattern/url_pattern.hpp"

namespace {

using host::urlpattern::PatternOptions;
using host::urlpattern::UrlPattern;
using host::urlpattern::UrlPatternInit;

using Groups = std::map<std::string, std::optional<std::string>>;

// Compiles patterns, runs them on inputs and compares the captured groups, including groups that
// stay unset. Each table case sets one component in both pattern and input and leaves the others
// out, so that only this component decides. The later tests do not use the table: they try a path
// of 200,000 segments, invalid UTF-8, and ports that are or are not the default of the pattern's
// scheme.
struct MatchCase {
    // Also becomes the test name, so it has to be unique in the table and consist of letters,
    // digits and underscores.
    const char* name;
    UrlPatternInit pattern;
    bool ignore_case;
    UrlPatternInit input;
    std::optional<Groups> pathname_groups;  // nullopt: no match expected
    std::optional<Groups> other_groups;     // groups of the one other component set in `pattern`
};

UrlPatternInit path(const char* p) {
    UrlPatternInit i;
    i.pathname = p;
    return i;
}

// Copying into a sorted map lets results be compared with the expected groups regardless of the
// order in which they were captured.
Groups groups_of(const host::urlpattern::ComponentResult& r) {
    return Groups(r.groups.begin(), r.groups.end());
}

class ComponentMatch : public testing::TestWithParam<MatchCase> {};

TEST_P(ComponentMatch, GroupsAsTheStandardExpressionGives) {
    const MatchCase& c = GetParam();
    auto pattern = UrlPattern::compile(c.pattern, PatternOptions{c.ignore_case});
    ASSERT_TRUE(pattern) << pattern.error().message;
    auto result = pattern->exec(c.input);
    // A match is expected as soon as either set of groups is given. In the table, {} for such a
    // field means nullopt and not an empty map, so a case with {} or nullopt in both places
    // expects no match.
    ASSERT_EQ(result.has_value(), c.pathname_groups.has_value() || c.other_groups.has_value());
    // Reaching this without a result means that no match was expected, and there are no groups to
    // compare.
    if (!result) return;
    if (c.pathname_groups) {
        EXPECT_EQ(groups_of(result->pathname), *c.pathname_groups);
    }
    if (c.other_groups) {
        // Besides the pathname, the table uses only hostname and search. A case for another
        // component needs a further branch here, or its groups would be compared with those of
        // search.
        const auto& r = c.pattern.hostname ? result->hostname : result->search;
        EXPECT_EQ(groups_of(r), *c.other_groups);
    }
}

UrlPatternInit with_host(const char* h) {
    UrlPatternInit i;
    i.hostname = h;
    return i;
}

UrlPatternInit with_search(const char* s) {
    UrlPatternInit i;
    i.search = s;
    return i;
}

INSTANTIATE_TEST_SUITE_P(
    Semantics, ComponentMatch,
    testing::Values(MatchCase{"lazy_segment_then_text",
                              path("/:a-:b"),
                              false,
                              path("/x-y-z"),
                              Groups{{"a", "x"}, {"b", "y-z"}},
                              {}},
                    MatchCase{"one_or_more_spans_segments",
                              path("/:a+"),
                              false,
                              path("/x/y/z"),
                              Groups{{"a", "x/y/z"}},
                              {}},
                    MatchCase{"zero_or_more_absent",
                              path("/a/:rest*"),
                              false,
                              path("/a"),
                              Groups{{"rest", std::nullopt}},
                              {}},
                    MatchCase{"zero_or_more_needs_a_segment_after_slash",
                              path("/a/:rest*"),
                              false,
                              path("/a/"),
                              std::nullopt,
                              {}},
                    MatchCase{"optional_named_absent",
                              path("/a/:id?"),
                              false,
                              path("/a"),
                              Groups{{"id", std::nullopt}},
                              {}},
                    MatchCase{"optional_named_present",
                              path("/a/:id?"),
                              false,
                              path("/a/7"),
                              Groups{{"id", "7"}},
                              {}},
                    MatchCase{"wildcard_in_middle",
                              path("/a/*/z"),
                              false,
                              path("/a/b/c/z"),
                              Groups{{"0", "b/c"}},
                              {}},
                    MatchCase{"two_wildcards_first_greedy",
                              path("/*/*"),
                              false,
                              path("/a/b/c"),
                              Groups{{"0", "a/b"}, {"1", "c"}},
                              {}},
                    MatchCase{"equivalent_regexp_is_a_wildcard",
                              path("/:id(.*)"),
                              false,
                              path("/x/y"),
                              Groups{{"id", "x/y"}},
                              {}},
                    MatchCase{"case_sensitive_by_default",
                              path("/Foo/:x"),
                              false,
                              path("/fOO/Bar"),
                              std::nullopt,
                              {}},
                    MatchCase{"ignore_case_folds_text",
                              path("/Foo/:x"),
                              true,
                              path("/fOO/Bar"),
                              Groups{{"x", "Bar"}},
                              {}},
                    MatchCase{"repeated_group_with_suffix",
                              with_host("{:sub.}*example.com"),
                              false,
                              with_host("a.b.example.com"),
                              {},
                              Groups{{"sub", "a.b"}}},
                    MatchCase{"repeated_group_with_suffix_absent",
                              with_host("{:sub.}*example.com"),
                              false,
                              with_host("example.com"),
                              {},
                              Groups{{"sub", std::nullopt}}},
                    MatchCase{"segment_stops_at_dot", with_host(":sub.example.com"), false,
                              with_host("a.b.example.com"), std::nullopt, std::nullopt},
                    MatchCase{"optional_wildcard_matching_nothing_is_unset",
                              with_search("*?"),
                              false,
                              with_search(""),
                              {},
                              Groups{{"0", std::nullopt}}},
                    MatchCase{"optional_wildcard_matching_text",
                              with_search("*?"),
                              false,
                              with_search("q=1"),
                              {},
                              Groups{{"0", "q=1"}}}),
    [](const testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.name); });

TEST(ComponentMatchLimits, VeryLongPathIsMatchedWithoutExhaustingTheStack) {
    // Two adjacent repeated groups can share the segments in about as many ways as there are
    // segments, which makes this a demanding pattern for a backtracking matcher.
    auto pattern = UrlPattern::compile(path("/:a+/:b+/end"));
    ASSERT_TRUE(pattern) << pattern.error().message;
    std::string long_path;
    // Builds 400,000 characters, enough to exhaust the stack of a matcher that recursed once per
    // segment.
    for (int i = 0; i < 200000; ++i) long_path += "/x";
    // The mismatch stands at the very end, so no division of the segments between a and b can
    // succeed and the search has to give up within reasonable time.
    EXPECT_FALSE(pattern->test(path((long_path + "/nope").c_str())));
    auto result = pattern->exec(path((long_path + "/end").c_str()));
    ASSERT_TRUE(result);
    // The first group is greedy and leaves the second only the one segment it needs.
    EXPECT_EQ(groups_of(result->pathname).at("b"), "x");
    // The value of a is the long path without its leading slash and without the "/x" that went to
    // b: 400,000 - 3 = 399,997 characters.
    EXPECT_EQ(groups_of(result->pathname).at("a")->size(), long_path.size() - 3);
}

TEST(ComponentMatchLimits, InvalidUtf8InputNeverCrashesAndDoesNotMatchFixedText) {
    auto pattern = UrlPattern::compile("https://admin.kalmora.de/:page");
    ASSERT_TRUE(pattern) << pattern.error().message;
    // The slash after the invalid bytes starts a second segment, which :page cannot cover.
    EXPECT_FALSE(pattern->test(std::string("https://admin.kalmora.de/\xff\xfe/x")));
    // Without that slash the same bytes form a single segment and match, so the result above is
    // due to the extra segment and not to the bytes.
    EXPECT_TRUE(pattern->test(std::string("https://admin.kalmora.de/\xff\xfe")));
}

}  // namespace

namespace {

// A port written in a pattern is kept as written; only the pattern's own special scheme
// drops its default port.
TEST(PortPattern, NumberEqualToAnotherSchemesDefaultIsKept) {
    UrlPatternInit init;
    init.protocol = "http";
    // 443 is the default port of https but not of http, so it has to survive normalization.
    init.port = "443";
    auto pattern = UrlPattern::compile(init);
    ASSERT_TRUE(pattern) << pattern.error().message;
    EXPECT_EQ(pattern->port(), "443");
    EXPECT_TRUE(pattern->test("http://example.com:443/"));
    // A URL without a written port has an empty port component, which is not 443.
    EXPECT_FALSE(pattern->test("http://example.com/"));

    // 80 is the default of http, so the compiled port pattern becomes empty. The URL parser drops
    // :80 in the same way, so the two still match, while 8080 stays in the URL and does not.
    init.port = "80";
    auto own_default = UrlPattern::compile(init);
    ASSERT_TRUE(own_default) << own_default.error().message;
    EXPECT_EQ(own_default->port(), "");
    EXPECT_TRUE(own_default->test("http://example.com:80/"));
    EXPECT_FALSE(own_default->test("http://example.com:8080/"));
}

}  // namespace
