/*
 * Pins which event names are accepted, how a bad or absent name is reported, which listeners an
 * event reaches, who may remove one, and the JSON form of a delivered event. The registry tests
 * give listeners callback numbers and compare the sorted numbers of those reached, so the order in
 * which the registry returns them is left open. Each registry test starts from an empty registry
 * of its own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/facilities/listeners.hpp"

namespace {

using host::facilities::check_event_name;
using host::facilities::ListenerRegistry;

TEST(EventName, AcceptsAndRefuses) {
    struct Case {
        std::string name;
        bool ok;
    };
    // The explicit length in the last case keeps the NUL and the x after it. Built from the bare
    // literal, the string would end at "nul", three plain letters, and test nothing.
    const std::vector<Case> cases = {
        {"a", true},          {"app-ready", true},    {"sync/done", true},
        {"ns:event_1", true}, {"ABC-xyz_09/:", true}, {"", false},
        {"has space", false}, {"dot.ted", false},     {"emoji\xF0\x9F\x98\x80", false},
        {"star*", false},     {"tab\t", false},       {std::string("nul\0x", 5), false},
    };
    for (const auto& c : cases) {
        const auto r = check_event_name(c.name);
        EXPECT_EQ(r.has_value(), c.ok) << '"' << c.name << '"';
        // error() may be read only when there is no value, so the check for a non-empty reason
        // sits behind this test.
        if (!r) {
            EXPECT_FALSE(r.error().empty());
        }
    }
    EXPECT_EQ(check_event_name("").error(), "event name must not be empty");
    EXPECT_EQ(check_event_name("a b").error(),
              "event name \"a b\" may only contain letters, digits, '-', '/', ':' and '_'");
}

TEST(EventArguments, ReadErrorsNameKeyAndCommand) {
    using host::bridge::Arguments;
    const Arguments bad_name = nlohmann::json{{"event", "a b"}};
    EXPECT_EQ(host::facilities::read_event_name("emit", bad_name).error(),
              "invalid args `event` for command `emit`: event name \"a b\" may only contain "
              "letters, digits, "
              "'-', '/', ':' and '_'");
    EXPECT_EQ(
        host::facilities::read_event_name("emit", Arguments{nlohmann::json::object()}).error(),
        "invalid args `event` for command `emit`: command emit missing required key event");
}

// Reduces listeners to their callback numbers, sorted so that registry order does not matter.
// Duplicates stay in, so a listener reached twice would fail the comparison.
std::vector<std::uint64_t> callbacks(const std::vector<host::facilities::Listener>& ls) {
    std::vector<std::uint64_t> out;
    out.reserve(ls.size());
    for (const auto& l : ls) out.push_back(l.callback);
    std::sort(out.begin(), out.end());
    return out;
}

TEST(ListenerRegistry, WhoAnEventReaches) {
    ListenerRegistry r;
    r.add("main", "main", "ping", std::nullopt, 1);    // any target
    r.add("main", "main", "ping", "other", 2);         // only events sent to "other"
    r.add("other", "other", "ping", std::nullopt, 3);  // lives in "other"
    r.add("side", "win2", "ping", std::nullopt, 4);    // web view "side" in window "win2"
    r.add("main", "main", "pong", std::nullopt, 5);    // another event

    struct Case {
        std::optional<std::string_view> target;
        std::vector<std::uint64_t> reached;
    };
    // A listener's own target, if given, takes the place of the labels it lives under. "other"
    // reaches 2, which lives in "main" but asked for "other", and 3, which lives there; "main"
    // reaches 1 but not 2. Listener 4 is found by its window label and by its web view label.
    const std::vector<Case> cases = {
        {std::nullopt, {1, 2, 3, 4}},
        {"main", {1}},
        {"other", {2, 3}},
        {"win2", {4}},
        {"side", {4}},
        {"nobody", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(callbacks(r.recipients("ping", c.target)), c.reached)
            << (c.target ? *c.target : "(all)");
    EXPECT_EQ(callbacks(r.recipients("pong", std::nullopt)), (std::vector<std::uint64_t>{5}));
    EXPECT_TRUE(r.recipients("none", std::nullopt).empty());
}

TEST(ListenerRegistry, RemovalStaysInTheCallersWebView) {
    ListenerRegistry r;
    // Both pages register the same callback number, so the two listeners differ by id and web
    // view, not by callback.
    const auto a = r.add("main", "main", "ping", std::nullopt, 10);
    const auto b = r.add("other", "other", "ping", std::nullopt, 10);
    EXPECT_NE(a, b);
    EXPECT_FALSE(r.remove("other", "ping", a));  // another page's id
    EXPECT_FALSE(r.remove("main", "pong", a));   // wrong event
    EXPECT_TRUE(r.remove("main", "ping", a));
    EXPECT_FALSE(r.remove("main", "ping", a));  // already gone
    EXPECT_EQ(callbacks(r.recipients("ping", std::nullopt)), (std::vector<std::uint64_t>{10}));

    // Callback 10 was used by both pages, which is why the call names the web view and event too.
    // The registry is empty afterwards, as a was removed by id above.
    EXPECT_TRUE(r.remove_callback("other", "ping", 10));
    EXPECT_EQ(r.size(), 0u);
}

TEST(ListenerRegistry, ClearingADocumentForgetsOnlyItsListeners) {
    ListenerRegistry r;
    r.add("main", "main", "ping", std::nullopt, 1);
    r.add("main", "main", "pong", "x", 2);
    r.add("other", "other", "ping", std::nullopt, 3);
    // Goes by the web view a listener lives in, not by event or target: the "pong" listener aimed
    // at "x" goes as well.
    r.clear("main");
    EXPECT_EQ(callbacks(r.recipients("ping", std::nullopt)), (std::vector<std::uint64_t>{3}));
    EXPECT_TRUE(r.recipients("pong", std::nullopt).empty());
    // Ids are never reused after a clear: a late unlisten of the old document cannot hit a
    // listener of the new one.
    const auto next = r.add("main", "main", "ping", std::nullopt, 1);
    // Three ids were handed out before the clear, so with ids counted up from 1 the next must be
    // at least 4.
    EXPECT_GT(next, 3u);
}

TEST(EventMessage, Shape) {
    const auto m = host::facilities::event_message("ping", 4, nlohmann::json{{"n", 1}});
    EXPECT_EQ(m, (nlohmann::json{{"event", "ping"}, {"id", 4}, {"payload", {{"n", 1}}}}));
}

}  // namespace
