/*
 * Runs `route_call` over a table of command names against two carried facilities. A name without a
 * dot is the program's own command and is routed even when no such command exists. A dotted name
 * has to match a carried facility and then one of its commands, case included, or the exact error
 * text comes back.
 */
#include "core/bridge/call_routing.hpp"

#include <gtest/gtest.h>

namespace {

using host::bridge::CarriedFacilities;
using host::bridge::route_call;

TEST(CallRouting, RoutesOrAnswersWithTheExactText) {
    const CarriedFacilities carried{
        {"window", {"inner_size", "title"}},
        {"notification", {"notify", "request_permission", "is_permission_granted"}},
    };
    struct Case {
        const char* name;
        bool ok;
        bool own;
        // The facility name when `ok` is true, otherwise the whole error text.
        const char* facility_or_error;
        const char* command;
    };
    const Case cases[] = {
        {"notify_desktop", true, true, "", "notify_desktop"},
        {"no_such_command", true, true, "", "no_such_command"},
        {"window.inner_size", true, false, "window", "inner_size"},
        {"notification.notify", true, false, "notification", "notify"},
        {"tray.new", false, false, "plugin tray not found", ""},
        {"Window.inner_size", false, false, "plugin Window not found", ""},
        {"notification.batch", false, false, "Command batch not found", ""},
        {"window.INNER_SIZE", false, false, "Command INNER_SIZE not found", ""},
        {"window.", false, false, "Command  not found", ""},
        {".title", false, false, "plugin  not found", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = route_call(c.name, carried);
        ASSERT_EQ(r.has_value(), c.ok);
        // A refused name has no route to read, so the row ends here.
        if (!c.ok) {
            EXPECT_EQ(r.error(), c.facility_or_error);
            continue;
        }
        EXPECT_EQ(r->own, c.own);
        EXPECT_EQ(r->facility, c.facility_or_error);
        EXPECT_EQ(r->command, c.command);
    }
}

}  // namespace
