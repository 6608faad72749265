/*
 * Sends event and app commands through the test harness and checks their answers and the page
 * callbacks they lead to. Listeners are registered with a callback number, an emit then leaves
 * scripts in the harness's native side, and reached() turns those scripts back into web view and
 * callback pairs. A call that names no web view acts for "main".
 */
#include <gtest/gtest.h>

#include "facility_harness.hpp"

namespace {

using nlohmann::json;

// The page callbacks an emitted event reached, as "<web view>:<callback>".
std::vector<std::string> reached(const host::port::Native& native) {
    // Expects each recorded script to hold a deliver call. "deliver(" is eight characters long, so
    // the callback number starts at open + 8 and ends before the first comma: in "deliver(12,…"
    // the comma is at 10, and 10 - 0 - 8 leaves the two characters "12".
    std::vector<std::string> out;
    for (const auto& s : native.scripts) {
        const auto open = s.text.find("deliver(");
        out.push_back(s.web_view + ":" +
                      s.text.substr(open + 8, s.text.find(',', open) - open - 8));
    }
    return out;
}

TEST(EventFacility, EmitReachesListenersByTarget) {
    test::Harness h;
    h.add_window("side");
    ASSERT_EQ(h.call("event", "listen", {{"event", "sync"}, {"handler", 1}}).value, json(1));
    ASSERT_EQ(h.call("event", "listen", {{"event", "sync"}, {"handler", 2}}, "side").value,
              json(2));
    // This listener lives in "side" but asks for events sent to "main", so the target it names
    // decides what it hears, not its own web view.
    ASSERT_EQ(
        h.call("event", "listen", {{"event", "sync"}, {"handler", 3}, {"target", "main"}}, "side")
            .value,
        json(3));

    EXPECT_EQ(h.call("event", "emit", {{"event", "sync"}, {"payload", {1, 2}}}).value,
              json(nullptr));
    EXPECT_EQ(reached(h.native), (std::vector<std::string>{"main:1", "side:2", "side:3"}));
    EXPECT_NE(h.native.scripts[0].text.find(R"({"event":"sync","id":1,"payload":[1,2]})"),
              std::string::npos);

    // Earlier deliveries have to go first, or they would be counted with those of emit_to.
    h.native.scripts.clear();
    EXPECT_EQ(h.call("event", "emit_to", {{"target", "main"}, {"event", "sync"}}).value,
              json(nullptr));
    // Callback 2 stays out: it named no target and lives in "side", which this event was not sent
    // to.
    EXPECT_EQ(reached(h.native), (std::vector<std::string>{"main:1", "side:3"}));
}

TEST(EventFacility, ListenersGoWithTheirDocument) {
    test::Harness h;
    ASSERT_TRUE(h.call("event", "listen", {{"event", "a"}, {"handler", 9}}).value);
    ASSERT_TRUE(h.call("app", "register_listener", {{"event", "a"}, {"handler", 4}}).value);
    // A new document in "main" makes callbacks 9 and 4 stale, since they belonged to the old page.
    // The emit below still succeeds and simply produces no script.
    h.state.document_committed("main");
    ASSERT_TRUE(h.call("event", "emit", {{"event", "a"}}).value);
    EXPECT_TRUE(h.native.scripts.empty());
}

TEST(EventFacility, RefusesBadArguments) {
    test::Harness h;
    EXPECT_EQ(h.call("event", "listen", {{"event", "a b"}, {"handler", 1}}).error,
              "invalid args `event` for command `listen`: event name \"a b\" may only contain "
              "letters, digits, "
              "'-', '/', ':' and '_'");
    EXPECT_EQ(h.call("event", "unlisten", {{"event", "a"}, {"eventId", -1}}).error,
              "invalid args `eventId` for command `unlisten`: invalid type: integer `-1`, expected "
              "a non-negative "
              "integer");
    EXPECT_EQ(h.call("event", "listen", {{"event", "a"}, {"handler", 1}, {"target", 5}}).error,
              "invalid args `target` for command `listen`: invalid type: integer `5`, expected a "
              "string or null");
}

TEST(AppFacility, AnswersFromThePackageAndTheEngine) {
    test::Harness h;
    EXPECT_EQ(h.call("app", "name").value, json("Example"));
    EXPECT_EQ(h.call("app", "identifier").value, json("de.example.app"));
    EXPECT_EQ(h.call("app", "runtime_version").value, json("2.44.0"));
    EXPECT_EQ(h.call("app", "bundle_type").value, json("test"));
    EXPECT_EQ(h.call("app", "supports_multiple_windows").value, json(true));
}

}  // namespace
