// The parser run with a state override, as the URL API setters and URL pattern
// canonicalization use it, and the username/password setters.
#include <gtest/gtest.h>

#include <string>

#include "url/url.hpp"

namespace {

using host::url::State;

// One setter-like call: the URL it starts from, the state the parser enters, and the outcome.
struct OverrideCase {
    const char* start;  // URL the override runs on
    State state;
    const char* input;
    const char* href;   // expected href afterwards (unchanged on failure)
    const char* error;  // nullptr: success expected
};

// A scheme change drops the port if it is the new scheme's default, as with 80 and `http:`. The
// rows marked kept succeed without changing anything. `Host` accepts a port after the name,
// `Hostname` refuses it. `8080abc` uses the leading digits, while `abc` has none and fails. With
// an override, `#` does not end a query but is encoded as `%23`, and the apostrophe is encoded
// just for special schemes.
const OverrideCase kCases[] = {
    {"https://x:8080/p", State::SchemeStart, "http:", "http://x:8080/p", nullptr},
    {"https://x:80/p", State::SchemeStart, "http:", "http://x/p", nullptr},
    {"https://x/p", State::SchemeStart, "foo:", "https://x/p",
     nullptr},  // special to non-special: kept
    {"foo://x/p", State::SchemeStart, "https:", "foo://x/p",
     nullptr},  // non-special to special: kept
    {"https://u@x/p", State::SchemeStart, "file:", "https://u@x/p",
     nullptr},  // credentials: no file
    {"https://x/p", State::SchemeStart, "1http:", "https://x/p", "invalid-scheme"},
    {"https://x/p", State::Hostname, "Example.COM", "https://example.com/p", nullptr},
    {"https://x/p", State::Hostname, "example.com:8080", "https://x/p", "host-invalid-code-point"},
    {"https://x/p", State::Host, "example.com:8080", "https://example.com:8080/p", nullptr},
    {"https://x/p", State::Host, "ex ample", "https://x/p", "domain-to-ASCII"},
    {"https://x:1/p", State::Host, "", "https://x:1/p", "host-missing"},
    {"file://x/p", State::Host, "localhost", "file:///p", nullptr},
    {"https://x/p", State::Port, "8080abc", "https://x:8080/p", nullptr},
    {"https://x:1/p", State::Port, "443", "https://x/p", nullptr},
    {"https://x/p", State::Port, "99999", "https://x/p", "port-out-of-range"},
    {"https://x/p", State::Port, "abc", "https://x/p", "port-invalid"},
    {"https://x/", State::Query, "a b'#c", "https://x/?a%20b%27%23c", nullptr},
    {"foo://x/", State::Query, "a b'", "foo://x/?a%20b'", nullptr},
    {"https://x/", State::Fragment, "a b`<", "https://x/#a%20b%60%3C", nullptr},
};

TEST(UrlStateOverride, ChangesTheUrlAsTheSetterWould) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.start) + " <- " + c.input);
        auto url = host::url::parse(c.start);
        ASSERT_TRUE(url.has_value());
        // These two states append to their component, so it has to be present and empty first.
        if (c.state == State::Query) url->query = "";
        if (c.state == State::Fragment) url->fragment = "";
        // A copy, taken because the override works on the URL in place; a failure must leave
        // `href` as it was.
        const auto before = url->href;
        const auto result = host::url::parse_with_override(c.input, *url, c.state);
        if (c.error == nullptr) {
            EXPECT_TRUE(result.has_value()) << result.error().name;
        } else {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error().name, c.error);
            EXPECT_EQ(url->href, before);
        }
        EXPECT_EQ(url->href, c.href);
        // `href` is a stored string, so this catches a component that changed without the string
        // being rebuilt.
        EXPECT_EQ(url->href, url->serialize());
    }
}

TEST(UrlStateOverride, PathStartAndOpaquePathCanonicalize) {
    auto url = host::url::parse("https://x/old");
    ASSERT_TRUE(url.has_value());
    // The path state appends segments, so the old path must go first. Of `/a/./b/../c d?e`, the
    // dot is dropped, `b` is removed again by `..`, and `?` is encoded as `%3F` instead of
    // starting a query.
    url->path.clear();
    ASSERT_TRUE(
        host::url::parse_with_override("/a/./b/../c d?e", *url, State::PathStart).has_value());
    EXPECT_EQ(url->pathname(), "/a/c%20d%3Fe");

    host::url::Url opaque;
    opaque.scheme = "data";
    opaque.has_opaque_path = true;
    // An opaque path is held as one string in the first element, which must exist for the parser
    // to append to. The space inside it stays, while the control character becomes `%01`.
    opaque.path = {""};
    ASSERT_TRUE(host::url::parse_with_override("text/plain,a b\x01", opaque, State::OpaquePath)
                    .has_value());
    EXPECT_EQ(opaque.pathname(), "text/plain,a b%01");
}

TEST(UrlCredentials, SettersPercentEncodeWithTheUserinfoSet) {
    auto url = host::url::parse("https://x/");
    ASSERT_TRUE(url.has_value());
    host::url::set_username(*url, "us er@x:y");
    host::url::set_password(*url, "p\xC3\xA4ss/");
    EXPECT_EQ(url->username, "us%20er%40x%3Ay");
    EXPECT_EQ(url->password, "p%C3%A4ss%2F");
    // No serialization is requested here, so the setters themselves must have refreshed `href`.
    // The `ä` was encoded byte by byte from its UTF-8 form, C3 A4.
    EXPECT_EQ(url->href, "https://us%20er%40x%3Ay:p%C3%A4ss%2F@x/");
}

}  // namespace
