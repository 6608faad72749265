// The opener facility on the fake backend: its arguments, and what reaches the desktop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/facilities/opener.hpp"
#include "facility_harness.hpp"

namespace {

using nlohmann::json;

// Empties the process-wide fake desktop and adds the opener to a fresh harness, so the lists of
// opened and revealed items start empty in every test that builds one.
struct Fixture {
    Fixture() {
        fake::desktop() = {};
        h.state.facilities.push_back(host::opener::create());
    }
    test::Harness h;
};

TEST(OpenerFacility, ArgumentsAreReadBeforeThePolicyIsAsked) {
    struct Case {
        const char* command;
        host::bridge::Arguments args;
        const char* error;
    };
    // An empty bytes payload is still a bytes payload and is refused as such. In the last case one
    // wrong element refuses the whole list, so "/a" is not revealed on its own. The `with` case
    // has a usable url, which shows that the second argument is read before anything is opened.
    const Case cases[] = {
        {"open_url", host::bridge::Bytes{1},
         "invalid args `url` for command `open_url`: command open_url expected a value for key "
         "url but the IPC call used a bytes payload"},
        {"open_url", json::object(),
         "invalid args `url` for command `open_url`: command open_url missing required key url"},
        {"open_url", json{{"url", "mailto:a@b.de"}, {"with", 5}},
         "invalid args `with` for command `open_url`: invalid type: integer `5`, expected a "
         "string"},
        {"reveal_item_in_dir", host::bridge::Bytes{},
         "invalid args `path` for command `reveal_item_in_dir`: command reveal_item_in_dir "
         "expected a value for key path but the IPC call used a bytes payload"},
        {"reveal_item_in_dir", json{{"paths", json::array()}},
         "invalid args `paths` for command `reveal_item_in_dir`: expected at least one path"},
        {"reveal_item_in_dir", json{{"paths", {"/a", 1}}},
         "invalid args `paths` for command `reveal_item_in_dir`: invalid type: integer `1`, "
         "expected a string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        Fixture f;
        EXPECT_EQ(f.h.call_with("opener", c.command, c.args).error, c.error);
        // Neither list may grow on a refused call, whichever command was asked.
        EXPECT_TRUE(fake::desktop().opened.empty());
        EXPECT_TRUE(fake::desktop().revealed.empty());
    }
}

// `path` takes one text and `paths` a list. Several paths reach the desktop in a single call, so
// two commands leave two entries, the second holding both "/b" and "/c".
TEST(OpenerFacility, RevealsOnePathOrSeveral) {
    Fixture f;
    EXPECT_EQ(f.h.call("opener", "reveal_item_in_dir", {{"path", "/tmp/a"}}).value, json(nullptr));
    EXPECT_EQ(f.h.call("opener", "reveal_item_in_dir", {{"paths", {"/b", "/c"}}}).value,
              json(nullptr));
    EXPECT_EQ(fake::desktop().revealed,
              (std::vector<std::vector<std::string>>{{"/tmp/a"}, {"/b", "/c"}}));
}

}  // namespace
