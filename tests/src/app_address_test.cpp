/*
 * Checks how the app's start address is derived from an environment value, in two stages. The
 * first picks the source text, taking the built-in default for an unset or badly encoded value;
 * the second parses that text and takes from it the host that may be navigated to. A value that is
 * readable text but no address is an error and does not fall back to the default.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_address.hpp"

namespace {

// Text is passed on untrimmed, since trimming is left to the parser. The rejected byte strings
// cover an impossible byte, a cut-off sequence, an overlong form, a surrogate, a value above
// U+10FFFF and a lone continuation byte.
TEST(AppAddress, SourceTextFromTheEnvironment) {
    EXPECT_EQ(kalmora::address_source(nullptr), kalmora::kDefaultAppAddress);
    EXPECT_EQ(kalmora::address_source(""), "");  // set but empty is used as is
    EXPECT_EQ(kalmora::address_source("  http://x/  "), "  http://x/  ");
    EXPECT_EQ(kalmora::address_source("https://bücher.example/"), "https://bücher.example/");
    // Not valid UTF-8: the default, silently.
    for (const char* bad :
         {"\xff", "http://a/\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\x80"})
        EXPECT_EQ(kalmora::address_source(bad), kalmora::kDefaultAppAddress);
}

// The allowed host comes from the parsed address, so it is lower-case, in its ASCII form and
// without a port. A `mailto:` address parses but has no host, which leaves it empty.
TEST(AppAddress, ParsesAndTakesTheAllowedHost) {
    struct Case {
        const char* env;
        std::string href;
        std::string allowed_host;
    };
    const std::vector<Case> cases = {
        {nullptr, "https://admin.kalmora.de/", "admin.kalmora.de"},
        {"  https://Admin.Example.COM/app  ", "https://admin.example.com/app", "admin.example.com"},
        {"HTTPS://example.com:443/", "https://example.com/", "example.com"},
        {"http://example.com:8080/x", "http://example.com:8080/x", "example.com"},
        {"http://[::1]:3000/", "http://[::1]:3000/", "[::1]"},
        {"http://127.0.0.1/", "http://127.0.0.1/", "127.0.0.1"},
        {"https://bücher.example/", "https://xn--bcher-kva.example/", "xn--bcher-kva.example"},
        {"mailto:someone@example.com", "mailto:someone@example.com", ""},
        {"\xff", "https://admin.kalmora.de/", "admin.kalmora.de"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.env ? c.env : "(unset)");
        const auto address = kalmora::resolve_app_address(c.env);
        ASSERT_TRUE(address) << address.error().name;
        EXPECT_EQ(address->url.href, c.href);
        EXPECT_EQ(address->allowed_host, c.allowed_host);
    }
}

// The last check rules out a path, query or fragment in the default, because nothing but a slash
// may follow the origin.
TEST(AppAddress, DefaultAddressIsTheHostedOrigin) {
    const auto address = kalmora::resolve_app_address(nullptr);
    ASSERT_TRUE(address);
    EXPECT_EQ(address->url.scheme, "https");
    EXPECT_EQ(address->allowed_host, kalmora::kHostedHost);
    EXPECT_EQ(address->url.pathname(), "/");
    EXPECT_EQ(address->url.href, address->url.origin() + "/");
}

// The empty string fails here although it is accepted as source text: only null and invalid UTF-8
// lead to the default.
TEST(AppAddress, UnparsableAddressesFail) {
    for (const char* bad :
         {"", "   ", "relative/path", "/abs/path", "http://exa mple.com/", "https://x:99999/"}) {
        const auto address = kalmora::resolve_app_address(bad);
        ASSERT_FALSE(address) << bad;
        EXPECT_FALSE(address.error().name.empty()) << bad;
    }
}

}  // namespace
