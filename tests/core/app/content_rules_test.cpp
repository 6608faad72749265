// The content rules that hold back main-frame navigations (a WebKit engine's content rule
// list) must keep exactly the addresses
// that the navigation scope keeps: a host the rules let through but the scope refuses would
// load before the window's handler could hand it off, and the reverse would break the app.
// The rules are evaluated here the way the engine applies them (in order, a later
// "ignore-previous-rules" lifting an earlier "block", case-insensitive, on the serialized
// address) over a corpus of addresses built to confuse host matching.
#include "core/app/content_rules.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "app_address.hpp"
#include "core/app/navigation_scope.hpp"
#include "navigation_rule.hpp"
#include "url/url.hpp"

namespace {

// Whether the rules block a top-frame document load of `href`.
bool blocked_by(const nlohmann::json& rules, const std::string& href) {
    bool blocked = false;
    for (const auto& rule : rules) {
        const auto& trigger = rule.at("trigger");
        EXPECT_EQ(trigger.at("load-context"), nlohmann::json::array({"top-frame"}));
        EXPECT_EQ(trigger.at("resource-type"), nlohmann::json::array({"document"}));
        const std::regex filter(trigger.at("url-filter").get<std::string>(),
                                std::regex::ECMAScript | std::regex::icase);
        if (!std::regex_search(href, filter)) continue;
        const std::string action = rule.at("action").at("type");
        if (action == "block") blocked = true;
        if (action == "ignore-previous-rules") blocked = false;
    }
    return blocked;
}

struct Case {
    const char* address;
    bool stays;  // in the window
};

TEST(NavigationContentRules, AgreeWithTheProgramsScopeOnTrickyAddresses) {
    const kalmora::NavigationRule rule(std::string(kalmora::kHostedHost), nullptr);
    const host::NavigationScope scope = rule.scope();
    const auto rules = nlohmann::json::parse(host::navigation_content_rules(scope));
    const std::vector<Case> cases = {
        // the app's own host: exact only
        {"https://admin.kalmora.de/", true},
        {"http://admin.kalmora.de/login?next=/", true},
        {"https://ADMIN.Kalmora.DE/Path", true},
        {"https://admin.kalmora.de:8443/", true},
        {"https://admin.kalmora.de?x", true},
        {"https://user:pw@admin.kalmora.de/", true},
        {"https://sub.admin.kalmora.de/", false},
        {"https://xadmin.kalmora.de/", false},
        {"https://admin.kalmora.de./", false},  // trailing dot: another serialized host
        {"https://admin.kalmora.de.evil.example/", false},
        {"https://admin.kalmora.de@evil.example/", false},  // user info, not the host
        {"https://admin.kalmora.de:443@evil.example/", false},
        {"https://evil.example/admin.kalmora.de/", false},
        {"https://evil.example/?admin.kalmora.de/", false},
        {"https://evil.example/#admin.kalmora.de/", false},
        // the payment provider: the domain and every subdomain
        {"https://stripe.com/", true},
        {"https://checkout.stripe.com/pay", true},
        {"https://a.b.stripe.com:444/", true},
        {"https://STRIPE.COM/", true},
        {"https://str\tipe.com/", true},  // tabs and newlines are dropped by the parser
        {"https://xn--bcher-kva.stripe.com/", true},
        {"https://bücher.stripe.com/", true},  // IDN, compared in its ASCII form
        {"https://evilstripe.com/", false},
        {"https://stripe.com.evil.example/", false},
        {"https://stripe.com%2eevil.example/", false},  // percent-decoded before comparing
        {"https://admin.kalmora.destripe.com/", false},
        {"https:\\\\evil.example\\stripe.com", false},  // backslashes are slashes here
        // the backend platform: project hosts only, not the domain itself
        {"https://supabase.co/", false},
        {"https://proj.supabase.co/rest/v1", true},
        {"https://x.y.supabase.co/", true},
        {"https://notsupabase.co/", false},
        {"https://supabase.co.evil.example/", false},
        // address literals
        {"https://127.0.0.1/", false},
        {"https://0x7f.1/", false},
        {"https://[::1]/", false},
        {"https://[::ffff:7f00:1]:8080/", false},
        // other schemes are not the rules' concern: nothing is held back
        {"about:blank", true},
        {"mailto:someone@evil.example", true},
        {"data:text/html,hello", true},
        {"file:///etc/passwd", true},
    };
    for (const Case& c : cases) {
        auto target = host::url::parse(c.address);
        ASSERT_TRUE(target) << c.address;
        EXPECT_EQ(host::in_scope(scope, *target), c.stays) << c.address << " -> " << target->href;
        EXPECT_EQ(!blocked_by(rules, target->href), c.stays) << c.address << " -> " << target->href;
    }
}

// The rules of small scopes, read back: one block, then one lift per entry in the scope's
// order, each for top-frame documents only.
TEST(NavigationContentRules, MakeOneBlockAndOneLiftPerScopeEntry) {
    const host::NavigationScope scope{{"app.example", "[::1]"}, {"pay.test"}, {"cdn.test"}};
    const auto rules = nlohmann::json::parse(host::navigation_content_rules(scope));
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"^https?://", "block"},
        {R"(^https?://([^/@]*@)?app\.example(:[0-9]+)?/)", "ignore-previous-rules"},
        {R"(^https?://([^/@]*@)?\[::1\](:[0-9]+)?/)", "ignore-previous-rules"},
        {R"(^https?://([^/@]*@)?([^/@:]*\.)?pay\.test(:[0-9]+)?/)", "ignore-previous-rules"},
        {R"(^https?://([^/@]*@)?[^/@:]+\.cdn\.test(:[0-9]+)?/)", "ignore-previous-rules"},
    };
    ASSERT_EQ(rules.size(), expected.size()) << rules.dump(1);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(rules[i], nlohmann::json({{"trigger",
                                             {{"url-filter", expected[i].first},
                                              {"resource-type", {"document"}},
                                              {"load-context", {"top-frame"}}}},
                                            {"action", {{"type", expected[i].second}}}}))
            << i;
    }
    EXPECT_EQ(host::navigation_content_rules(scope), rules.dump()) << "the same text each time";

    struct Stay {
        const char* href;
        bool stays;
    };
    const Stay stays[] = {
        {"https://app.example/", true},  {"https://appxexample/", false},  // the dot is a dot
        {"https://[::1]:8080/", true},   {"https://pay.test/", true},
        {"https://a.pay.test/", true},   {"https://cdn.test/", false},  // subdomains only
        {"https://img.cdn.test/", true}, {"http://other.example/", false},
    };
    for (const Stay& s : stays) EXPECT_EQ(!blocked_by(rules, s.href), s.stays) << s.href;

    const auto nothing = nlohmann::json::parse(host::navigation_content_rules({}));
    EXPECT_EQ(nothing.size(), 1U) << "an empty scope keeps no web address";
    EXPECT_TRUE(blocked_by(nothing, "https://app.example/"));
}

}  // namespace
