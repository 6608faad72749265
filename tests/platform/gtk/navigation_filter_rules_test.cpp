// The content rules that hold back main-frame navigations must keep exactly the addresses
// that the navigation scope keeps: a host the rules let through but the scope refuses would
// load before the window's handler could hand it off, and the reverse would break the app.
// The rules are evaluated here the way the engine applies them (in order, a later
// "ignore-previous-rules" lifting an earlier "block", case-insensitive, on the serialized
// address) over a corpus of addresses built to confuse host matching.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "app_address.hpp"
#include "core/app/navigation_scope.hpp"
#include "navigation_rule.hpp"
#include "platform/gtk/navigation_filter.hpp"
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

TEST(NavigationFilterRules, AgreeWithTheScopeOnTrickyAddresses) {
    const kalmora::NavigationRule rule(std::string(kalmora::kHostedHost), nullptr);
    const host::NavigationScope scope = rule.scope();
    const auto rules = nlohmann::json::parse(host::gtk::navigation_filter_rules(scope));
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

}  // namespace
