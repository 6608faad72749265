// The validation error name reported for each kind of failing input: start-up prints
// these names as the cause, so each must be the URL Standard's name for what went wrong.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "url/url.hpp"

namespace {

// One failing input and the error name it must produce. `base` is parsed first and has to be valid
// itself.
struct ErrorCase {
    const char* input;
    const char* base;  // nullptr: no base
    const char* expected;
};

const ErrorCase kCases[] = {
    {"", nullptr, "missing-scheme-non-relative-URL"},
    {"   ", nullptr, "missing-scheme-non-relative-URL"},
    {"/relative/path", nullptr, "missing-scheme-non-relative-URL"},
    {"\xF0\x9F\x92\xA9", "mailto:user@example.org", "missing-scheme-non-relative-URL"},
    {"https://example.org:70000", nullptr, "port-out-of-range"},
    {"https://example.org:99999999999999999999", nullptr, "port-out-of-range"},
    {"https://example.org:7z", nullptr, "port-invalid"},
    {"https://#fragment", nullptr, "host-missing"},
    {"https://:443", nullptr, "host-missing"},
    {"https://user:pass@", nullptr, "host-missing"},
    {"foo://exa[mple.org", nullptr, "host-invalid-code-point"},
    {"https://exa%23mple.org", nullptr, "domain-to-ASCII"},
    {"https://ex ample.org", nullptr, "domain-to-ASCII"},
    {"https://xn--a.\xC3\x9F", nullptr, "domain-to-ASCII"},
    {"https://1.2.3.4.5", nullptr, "IPv4-too-many-parts"},
    {"https://1.2.3.09", nullptr, "IPv4-non-numeric-part"},
    {"https://1.2.3.256", nullptr, "IPv4-out-of-range-part"},
    {"https://256.2.3.4", nullptr, "IPv4-out-of-range-part"},
    {"https://[::1", nullptr, "IPv6-unclosed"},
    {"https://[:1]", nullptr, "IPv6-invalid-compression"},
    {"https://[1:2:3:4:5:6:7:8:9]", nullptr, "IPv6-too-many-pieces"},
    {"https://[1::2::3]", nullptr, "IPv6-multiple-compression"},
    {"https://[1:2:3:4:5:6:7]", nullptr, "IPv6-too-few-pieces"},
    {"https://[::g]", nullptr, "IPv6-invalid-code-point"},
    {"https://[1:]", nullptr, "IPv6-invalid-code-point"},
    {"https://[1:2:3:4:5:6:7:1.2.3.4]", nullptr, "IPv4-in-IPv6-too-many-pieces"},
    {"https://[::1.2..3]", nullptr, "IPv4-in-IPv6-invalid-code-point"},
    {"https://[::01.2.3.4]", nullptr, "IPv4-in-IPv6-invalid-code-point"},
    {"https://[::1.2.3.256]", nullptr, "IPv4-in-IPv6-out-of-range-part"},
    {"https://[::1.2.3]", nullptr, "IPv4-in-IPv6-too-few-parts"},
};

TEST(UrlErrorNames, EachFailureCarriesTheStandardName) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string("input: ") + c.input);
        // Declared outside the `if` so that the base outlives the parse call below, which receives
        // a pointer into it.
        std::optional<host::url::Url> base;
        if (c.base != nullptr) {
            auto parsed_base = host::url::parse(c.base);
            // A failed ASSERT leaves the whole test, so the remaining rows are not tried; the
            // trace names the row that stopped it.
            ASSERT_TRUE(parsed_base.has_value());
            base = *std::move(parsed_base);
        }
        const auto url = host::url::parse(c.input, base ? &*base : nullptr);
        // The streamed message is evaluated just when the assertion fails, which is when `url`
        // holds a value and `href` can be read.
        ASSERT_FALSE(url.has_value()) << "parsed as " << url->href;
        EXPECT_EQ(url.error().name, c.expected);
    }
}

// The address forms start-up relies on: trimming, lower-casing, default-port removal,
// IDNA, and the host text in its serialized form.
TEST(UrlStartupForms, HostAndHrefAreNormalized) {
    struct Case {
        const char* input;
        const char* href;
        const char* hostname;
    } cases[] = {
        {"  https://Admin.Example.COM/  ", "https://admin.example.com/", "admin.example.com"},
        {"HTTPS://example.com:443", "https://example.com/", "example.com"},
        {"http://example.com:80/a", "http://example.com/a", "example.com"},
        {"https://example.com:8443", "https://example.com:8443/", "example.com"},
        {"https://b\xC3\xBC"
         "cher.example/",
         "https://xn--bcher-kva.example/", "xn--bcher-kva.example"},
        {"http://0x7f.1/", "http://127.0.0.1/", "127.0.0.1"},
        {"http://[0:0::1]:81/", "http://[::1]:81/", "[::1]"},
        {"mailto:someone@example.com", "mailto:someone@example.com", ""},
        {"file:///etc/hosts", "file:///etc/hosts", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const auto url = host::url::parse(c.input);
        ASSERT_TRUE(url.has_value()) << url.error().name;
        EXPECT_EQ(url->href, c.href);
        EXPECT_EQ(url->hostname(), c.hostname);
    }
}

TEST(UrlHostParser, DirectCallsFollowTheHostParser) {
    // `opaque` selects the parser used for non-special schemes, which keeps case and percent
    // escapes, and leaves `0` as text instead of an IPv4 address. Bracketed IPv6 is recognised in
    // both modes. Without it, a last label that is numeric forces IPv4 parsing, so `example.255`
    // fails on `example`. An empty host is accepted in opaque mode and refused otherwise.
    struct Case {
        const char* input;
        bool opaque;
        const char* serialized;  // nullptr: failure
        host::url::HostType type;
    } cases[] = {
        {"EXAMPLE.COM", false, "example.com", host::url::HostType::Domain},
        {"EXAMPLE.COM", true, "EXAMPLE.COM", host::url::HostType::Opaque},
        {"example%2Ecom", true, "example%2Ecom", host::url::HostType::Opaque},
        {"fa\xC3\x9F.example", true, "fa%C3%9F.example", host::url::HostType::Opaque},
        {"0xffffffff", false, "255.255.255.255", host::url::HostType::Ipv4},
        {"0", true, "0", host::url::HostType::Opaque},
        {"[0:0::1]", true, "[::1]", host::url::HostType::Ipv6},
        {"[0:0::%31]", false, nullptr, host::url::HostType::Empty},
        {"09", false, nullptr, host::url::HostType::Empty},
        {"example.255", false, nullptr, host::url::HostType::Empty},
        {"example^example", false, nullptr, host::url::HostType::Empty},
        {"", true, "", host::url::HostType::Empty},
        {"", false, nullptr, host::url::HostType::Empty},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.input) + (c.opaque ? " (opaque)" : ""));
        const auto h = host::url::parse_host(c.input, c.opaque);
        // Rows that expect failure end here, so their `type` is a filler that is not compared.
        if (c.serialized == nullptr) {
            EXPECT_FALSE(h.has_value());
            continue;
        }
        ASSERT_TRUE(h.has_value()) << h.error().name;
        EXPECT_EQ(h->serialized, c.serialized);
        EXPECT_EQ(h->type, c.type);
    }
    const auto v4 = host::url::parse_host("1.2.3.4", false);
    ASSERT_TRUE(v4.has_value());
    // The first part lands in the highest byte: 1, 2, 3, 4 become 0x01020304.
    EXPECT_EQ(v4->ipv4, 0x01020304u);
    const auto v6 = host::url::parse_host("[1:0:0:2::3:0]", false);
    ASSERT_TRUE(v6.has_value());
    // The input expands to the pieces 1, 0, 0, 2, 0, 0, 3, 0. Two runs of two zeros tie for the
    // longest, and the first is the one compressed, so the `::` moves in the output. Piece 3,
    // counted from zero, is therefore 2.
    EXPECT_EQ(v6->serialized, "[1::2:0:0:3:0]");
    EXPECT_EQ(v6->ipv6[3], 2);
}

}  // namespace
