// Grant patterns: the completions applied to the hosted-origin pattern, and the errors
// for patterns this module refuses.
#include <gtest/gtest.h>

#include <string>

#include "url/url.hpp"
#include "urlpattern/url_pattern.hpp"

namespace {

using host::urlpattern::UrlPattern;

// Checks which URLs a grant pattern covers and which patterns are refused. A match case compiles
// its pattern, parses its URL and asks both matches() and exec(), which have to agree. An error
// case looks at the kind of error and at part of its message, then confirms that the general
// constructor refuses the pattern as well. The closing test covers a relative pattern, which
// compiles only when a base supplies the scheme and host.
struct GrantCase {
    const char* pattern;
    const char* url;
    bool matches;
};

class GrantMatch : public testing::TestWithParam<GrantCase> {};

TEST_P(GrantMatch, MatchesParsedUrl) {
    const GrantCase& c = GetParam();
    auto pattern = UrlPattern::compile_grant(c.pattern);
    // A fatal assertion is needed because using the arrow operator on an expected that holds an
    // error is undefined behaviour.
    ASSERT_TRUE(pattern) << pattern.error().message;
    auto url = host::url::parse(c.url);
    ASSERT_TRUE(url) << c.url;
    EXPECT_EQ(pattern->matches(*url), c.matches) << c.pattern << " vs " << c.url;
    // exec() on the same URL agrees with matches().
    EXPECT_EQ(pattern->exec(*url).has_value(), c.matches);
}

INSTANTIATE_TEST_SUITE_P(
    HostedOrigin, GrantMatch,
    testing::Values(
        GrantCase{"https://admin.kalmora.de", "https://admin.kalmora.de/any/path?q#f", true},
        GrantCase{"https://admin.kalmora.de", "https://admin.kalmora.de/", true},
        GrantCase{"https://admin.kalmora.de", "https://admin.kalmora.de:443/", true},
        GrantCase{"https://admin.kalmora.de", "https://ADMIN.kalmora.de/x", true},
        GrantCase{"https://admin.kalmora.de", "https://user:pw@admin.kalmora.de/", true},
        GrantCase{"https://admin.kalmora.de", "https://admin.kalmora.de/a%20b?x=%3F#frag/ment",
                  true},
        GrantCase{"https://admin.kalmora.de", "http://admin.kalmora.de/", false},
        GrantCase{"https://admin.kalmora.de", "https://admin.kalmora.de:8443/", false},
        GrantCase{"https://admin.kalmora.de", "https://x.admin.kalmora.de/", false},
        GrantCase{"https://admin.kalmora.de", "https://kalmora.de/", false},
        GrantCase{"https://admin.kalmora.de", "https://admin.kalmora.de.evil.example/", false},
        GrantCase{"https://admin.kalmora.de", "wss://admin.kalmora.de/", false},
        // An explicit "/" path, and empty query and fragment, are completed to "*" too.
        GrantCase{"https://admin.kalmora.de/", "https://admin.kalmora.de/deep/page", true},
        GrantCase{"https://admin.kalmora.de/?#", "https://admin.kalmora.de/p?q=1#h", true},
        // Explicit components are kept as written.
        GrantCase{"https://admin.kalmora.de/app/*", "https://admin.kalmora.de/app/x", true},
        GrantCase{"https://admin.kalmora.de/app/*", "https://admin.kalmora.de/other", false},
        GrantCase{"https://admin.kalmora.de:8443", "https://admin.kalmora.de:8443/x", true},
        GrantCase{"https://admin.kalmora.de:8443", "https://admin.kalmora.de/x", false},
        GrantCase{"https://*.kalmora.de", "https://x.kalmora.de/", true},
        GrantCase{"https://*.kalmora.de", "https://kalmora.de/", false},
        GrantCase{"https://{*.}?kalmora.de", "https://kalmora.de/", true}));

TEST(GrantPattern, EffectiveComponents) {
    auto pattern = UrlPattern::compile_grant("https://admin.kalmora.de");
    ASSERT_TRUE(pattern) << pattern.error().message;
    // Component patterns carry no separators, hence no colon after the scheme.
    EXPECT_EQ(pattern->protocol(), "https");
    EXPECT_EQ(pattern->hostname(), "admin.kalmora.de");
    // An empty port is an exact requirement and not a wildcard: it fits only URLs on the scheme's
    // default port. A star here would extend the grant to other ports.
    EXPECT_EQ(pattern->port(), "");
    EXPECT_EQ(pattern->pathname(), "*");
    EXPECT_EQ(pattern->search(), "*");
    EXPECT_EQ(pattern->hash(), "*");
    // Credentials are left open, which is why the URL with user:pw in the table above matches.
    EXPECT_EQ(pattern->username(), "*");
    EXPECT_EQ(pattern->password(), "*");
}

struct ErrorCase {
    const char* pattern;
    // True when the pattern needs a feature the module does not offer, here custom regular
    // expressions; false when the pattern is malformed or incomplete.
    bool unsupported;
    // Only a fragment of the message, so the rest of the wording can change without breaking the
    // test.
    const char* message_part;
};

class GrantError : public testing::TestWithParam<ErrorCase> {};

TEST_P(GrantError, RefusedWithClearMessage) {
    const ErrorCase& c = GetParam();
    auto pattern = UrlPattern::compile_grant(c.pattern);
    // Fatal, because error() may be called only when there is no value.
    ASSERT_FALSE(pattern) << c.pattern << " compiled";
    EXPECT_EQ(pattern.error().unsupported, c.unsupported) << pattern.error().message;
    EXPECT_NE(pattern.error().message.find(c.message_part), std::string::npos)
        << pattern.error().message;
    // The general constructor refuses the same patterns.
    EXPECT_FALSE(UrlPattern::compile(c.pattern));
}

// Regular-expression groups are flagged as unsupported whether they stand in the path, the
// hostname or the scheme. The others are plain errors: an unclosed brace, a group name used twice,
// a backslash with nothing to escape, a space in the hostname, a port above 65535 and a pattern
// without a scheme.
INSTANTIATE_TEST_SUITE_P(
    Refused, GrantError,
    testing::Values(ErrorCase{"https://admin.kalmora.de/:id(\\d+)", true, "regular-expression"},
                    ErrorCase{"https://(admin|www).kalmora.de", true, "regular-expression"},
                    ErrorCase{"(https|wss)://admin.kalmora.de", true, "regular-expression"},
                    ErrorCase{"https://admin.kalmora.de/{x", false, "'}'"},
                    ErrorCase{"https://admin.kalmora.de/:a/:a", false, "used twice"},
                    ErrorCase{"https://admin.kalmora.de/\\", false, "'\\'"},
                    ErrorCase{"https://admin kalmora.de", false, "hostname"},
                    ErrorCase{"https://admin.kalmora.de:99999", false, "port"},
                    ErrorCase{"/relative/only", false, "scheme"}));

TEST(GrantPattern, RelativePatternNeedsBaseButCompilesWithOne) {
    EXPECT_FALSE(UrlPattern::compile("/app/*"));
    auto pattern = UrlPattern::compile("/app/*", "https://admin.kalmora.de/start");
    ASSERT_TRUE(pattern) << pattern.error().message;
    EXPECT_TRUE(pattern->test("https://admin.kalmora.de/app/x"));
    EXPECT_FALSE(pattern->test("https://other.example/app/x"));
}

}  // namespace
