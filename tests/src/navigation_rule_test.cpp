/*
 * Checks the rule that decides whether a navigation stays in the web view or goes to an opener
 * callback. Each target is parsed first and the rule sees only the parsed form, so spelling
 * variants of a host are settled before hosts are compared. The rule also describes its hosts as a
 * scope, which is checked against the same three groups: the exact host, a domain with its
 * subdomains, and subdomains alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "navigation_rule.hpp"

namespace {

// `stays` is the rule's result; false also means that the opener must have been called.
struct Case {
    std::string allowed_host;
    std::string target;
    bool stays;
};

TEST(NavigationRule, DecidesByHostAndHandsOthersToTheOpener) {
    const std::vector<Case> cases = {
        // The allowed host, exactly, over http or https, on any port.
        {"admin.kalmora.de", "https://admin.kalmora.de/", true},
        {"admin.kalmora.de", "http://admin.kalmora.de:8080/x?y#z", true},
        {"admin.kalmora.de", "https://user:pw@ADMIN.kalmora.de/", true},
        {"admin.kalmora.de", "https://x.admin.kalmora.de/", false},
        {"admin.kalmora.de", "https://kalmora.de/", false},
        // Payment domain and its subdomains.
        {"admin.kalmora.de", "https://stripe.com/", true},
        {"admin.kalmora.de", "https://checkout.stripe.com/pay", true},
        {"admin.kalmora.de", "https://a.b.stripe.com/", true},
        {"admin.kalmora.de", "https://notstripe.com/", false},
        {"admin.kalmora.de", "https://stripe.com.evil.io/", false},
        // Backend domain: subdomains only.
        {"admin.kalmora.de", "https://abc.supabase.co/rest", true},
        {"admin.kalmora.de", "https://supabase.co/", false},
        {"admin.kalmora.de", "https://xsupabase.co/", false},
        // Foreign hosts.
        {"admin.kalmora.de", "https://example.org/", false},
        {"admin.kalmora.de", "http://127.0.0.1/", false},
        // Every other scheme stays with the web view.
        {"admin.kalmora.de", "mailto:a@b.c", true},
        {"admin.kalmora.de", "tel:+4912345", true},
        {"admin.kalmora.de", "about:blank", true},
        {"admin.kalmora.de", "data:text/html,hi", true},
        {"admin.kalmora.de", "blob:https://example.org/1", true},
        {"admin.kalmora.de", "ftp://example.org/", true},
        {"admin.kalmora.de", "file:///etc/hosts", true},
        // No allowed host: only the two service domains stay.
        {"", "https://admin.kalmora.de/", false},
        {"", "https://pay.stripe.com/", true},
        {"", "https://p.supabase.co/", true},
        // Address hosts in serialized form.
        {"[::1]", "http://[0:0::1]:8000/", true},
        {"127.0.0.1", "http://0x7f.1/", true},
        {"xn--bcher-kva.example", "https://BÜCHER.example/", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.allowed_host + " -> " + c.target);
        std::vector<std::string> opened;
        // The opener gets a view of the address, so the text is copied into `opened` and does not
        // depend on the view's lifetime.
        const kalmora::NavigationRule rule(
            c.allowed_host, [&](std::string_view href) { opened.emplace_back(href); });
        const auto target = host::url::parse(c.target);
        ASSERT_TRUE(target) << target.error().name;
        EXPECT_EQ(rule(*target), c.stays);
        if (c.stays) {
            // A navigation that stays must not reach the opener as well, or the page would open
            // twice.
            EXPECT_TRUE(opened.empty());
        } else {
            EXPECT_EQ(opened,
                      std::vector<std::string>{target->href});  // the whole serialization, once
        }
    }
}

TEST(NavigationRule, ScopeNamesTheSameHosts) {
    // No opener is needed here, since the rule is only asked for its scope and never applied to a
    // target.
    const kalmora::NavigationRule rule("admin.kalmora.de", nullptr);
    const auto scope = rule.scope();
    EXPECT_EQ(scope.exact_hosts, std::vector<std::string>{"admin.kalmora.de"});
    EXPECT_EQ(scope.domains, std::vector<std::string>{"stripe.com"});
    EXPECT_EQ(scope.subdomains_of, std::vector<std::string>{"supabase.co"});
    // An empty allowed host adds no entry at all, rather than an empty name in the list.
    EXPECT_TRUE(kalmora::NavigationRule("", nullptr).scope().exact_hosts.empty());
}

}  // namespace
