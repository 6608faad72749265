// The notification facility on the fake backend: what notify reads, what reaches the
// desktop, and the answers of the other commands.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/facilities/notification.hpp"
#include "facility_harness.hpp"

namespace {

using nlohmann::json;

// Resets the shared fake desktop and adds the notification facility to a fresh harness. Tests that
// count notifications rely on this reset, because the desktop outlives a single test.
struct Fixture {
    Fixture() {
        fake::desktop() = {};
        // The member h is complete before this body runs, and the harness walks the facility list
        // at call time, so a facility added here is found.
        h.state.facilities.push_back(host::notification::create());
    }
    test::Harness h;
};

TEST(NotificationFacility, NotifyReadsTitleAndBodyOnly) {
    // Builds the part of the message that all argument errors share, so a case states just the key
    // and the reason.
    const auto refused = [](const char* key, const std::string& reason) {
        return "invalid args `" + std::string(key) + "` for command `notify`: " + reason;
    };
    struct Case {
        const char* name;
        host::bridge::Arguments args;
        std::string error;  // empty: resolves null and shows `shown`
        std::pair<std::string, std::string> shown;
    };
    // Unknown options are skipped without a look at their type: "icon" as a number and "x" as an
    // object do no harm. A null body counts as absent and gives an empty text, whereas a null
    // title is an error, and so is a body of the wrong type.
    const Case cases[] = {
        {"title and body", json{{"options", {{"title", "T"}, {"body", "B"}}}}, "", {"T", "B"}},
        {"body absent", json{{"options", {{"title", "T"}}}}, "", {"T", ""}},
        {"body null", json{{"options", {{"title", "T"}, {"body", nullptr}}}}, "", {"T", ""}},
        {"other options",
         json{{"options", {{"title", "T"}, {"icon", 3}, {"x", {{"y", 1}}}}}},
         "",
         {"T", ""}},
        {"bytes payload",
         host::bridge::Bytes{1, 2},
         refused("options",
                 "command notify expected a value for key options but the IPC call used a "
                 "bytes payload"),
         {}},
        {"no options",
         json::object(),
         refused("options", "command notify missing required key options"),
         {}},
        {"options null",
         json{{"options", nullptr}},
         refused("options", "invalid type: null, expected a map"),
         {}},
        {"options a text",
         json{{"options", "T"}},
         refused("options", "invalid type: string, expected a map"),
         {}},
        {"title missing",
         json{{"options", {{"body", "B"}}}},
         refused("title", "command notify missing required key title"),
         {}},
        {"title null",
         json{{"options", {{"title", nullptr}}}},
         refused("title", "invalid type: null, expected a string"),
         {}},
        {"body a number",
         json{{"options", {{"title", "T"}, {"body", 5}}}},
         refused("body", "invalid type: integer `5`, expected a string"),
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case empties the desktop, so the count of one below belongs to
        // this case alone.
        Fixture f;
        const auto out = f.h.call_with("notification", "notify", c.args);
        if (c.error.empty()) {
            // A resolved null is an optional that holds JSON null, which differs from an empty
            // optional. A command that gave no answer would therefore fail here.
            EXPECT_EQ(out.value, json(nullptr)) << out.error.value_or("");
            ASSERT_EQ(fake::desktop().notifications.size(), 1u);
            EXPECT_EQ(fake::desktop().notifications[0].title, c.shown.first);
            EXPECT_EQ(fake::desktop().notifications[0].body, c.shown.second);
            EXPECT_TRUE(fake::desktop().notifications[0].tag.empty());
        } else {
            // A refused call must also leave nothing on the desktop: arguments are read in full
            // before anything is shown.
            EXPECT_EQ(out.error, c.error);
            EXPECT_TRUE(fake::desktop().notifications.empty());
        }
    }
}

// The last call names a command the facility does not take. "declined" is the harness's own word
// for that, not an answer from the facility.
TEST(NotificationFacility, PermissionIsAlwaysGranted) {
    Fixture f;
    EXPECT_EQ(f.h.call("notification", "request_permission").value, json("granted"));
    EXPECT_EQ(f.h.call("notification", "is_permission_granted").value, json(true));
    EXPECT_EQ(f.h.call("notification", "cancel").error, "declined");
}

}  // namespace
