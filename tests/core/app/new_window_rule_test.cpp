#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app/new_window_rule.hpp"

namespace {

using host::NewWindowOutcome;

// The windows a rule can be made for: with a navigation handler and its scope (the program's
// main window), with a handler only, and with neither (every address stays in such a window).
enum class Window { scoped, handler_only, unguarded };

host::WindowOptions window_of(Window kind) {
    host::WindowOptions options;
    options.label = "main";
    if (kind == Window::unguarded) return options;
    options.on_navigation = [](const host::url::Url&) { return false; };
    if (kind == Window::scoped)
        options.navigation_scope =
            host::NavigationScope{{"admin.kalmora.de"}, {"stripe.com"}, {"supabase.co"}};
    return options;
}

const char* name_of(NewWindowOutcome outcome) {
    switch (outcome) {
        case NewWindowOutcome::Refuse:
            return "refuse";
        case NewWindowOutcome::HandOff:
            return "hand_off";
        case NewWindowOutcome::Popup:
            return "popup";
    }
    return "?";
}

// Each row is a request a user gesture started; the same request without one must be refused
// with nothing to hand on, whatever the row expects.
TEST(NewWindowRule, DecidesByScopeForUserRequestsAndRefusesAllOthers) {
    struct Case {
        Window window;
        std::string address;
        NewWindowOutcome outcome;
        std::string target;  // the serialized address handed on; empty: none
    };
    const std::vector<Case> cases = {
        // Inside the scope: a popup of the application's own (refused by every backend today).
        {Window::scoped, "https://admin.kalmora.de/report?id=7", NewWindowOutcome::Popup,
         "https://admin.kalmora.de/report?id=7"},
        {Window::scoped, "https://checkout.stripe.com/pay/cs_1", NewWindowOutcome::Popup,
         "https://checkout.stripe.com/pay/cs_1"},
        {Window::scoped, "https://stripe.com/", NewWindowOutcome::Popup, "https://stripe.com/"},
        {Window::scoped, "https://abcd.supabase.co/auth", NewWindowOutcome::Popup,
         "https://abcd.supabase.co/auth"},
        // Schemes other than http(s) are outside the scope's concern, so they stay too.
        {Window::scoped, "about:blank", NewWindowOutcome::Popup, "about:blank"},
        {Window::scoped, "mailto:support@kalmora.de", NewWindowOutcome::Popup,
         "mailto:support@kalmora.de"},
        // Outside the scope: to the navigation handler, as the URL parser serializes it.
        {Window::scoped, "https://FOREIGN.test:443/Up?q=1#f", NewWindowOutcome::HandOff,
         "https://foreign.test/Up?q=1#f"},
        {Window::scoped, "https://supabase.co/", NewWindowOutcome::HandOff, "https://supabase.co/"},
        {Window::scoped, "https://sub.admin.kalmora.de/", NewWindowOutcome::HandOff,
         "https://sub.admin.kalmora.de/"},
        {Window::scoped, "http://stripe.com.evil.test/", NewWindowOutcome::HandOff,
         "http://stripe.com.evil.test/"},
        // A handler without a scope judges every request itself.
        {Window::handler_only, "https://admin.kalmora.de/", NewWindowOutcome::HandOff,
         "https://admin.kalmora.de/"},
        {Window::handler_only, "https://foreign.test/", NewWindowOutcome::HandOff,
         "https://foreign.test/"},
        // Without a handler every address stays in the window.
        {Window::unguarded, "https://foreign.test/", NewWindowOutcome::Popup,
         "https://foreign.test/"},
        // Nothing that does not parse is opened or handed on.
        {Window::scoped, "https://exa mple.test/", NewWindowOutcome::Refuse, ""},
        {Window::handler_only, "", NewWindowOutcome::Refuse, ""},
        {Window::unguarded, "no address", NewWindowOutcome::Refuse, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const host::NewWindowRule rule(window_of(c.window));

        const auto asked = rule.decide(c.address, /*user_initiated=*/true);
        EXPECT_EQ(name_of(asked.outcome), std::string(name_of(c.outcome)));
        EXPECT_EQ(asked.target ? asked.target->href : "", c.target);

        const auto unasked = rule.decide(c.address, /*user_initiated=*/false);
        EXPECT_EQ(name_of(unasked.outcome), std::string("refuse"));
        EXPECT_FALSE(unasked.target);
    }
}

}  // namespace
