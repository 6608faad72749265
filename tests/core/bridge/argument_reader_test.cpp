/*
 * Checks how a named string argument is read out of a call's arguments, and pins the full error
 * text for the ways this can fail. A table feeds read_string_arg JSON objects, JSON values that
 * are not objects and byte payloads, under one fixed command name; a row expects either the value
 * or a complete message. Two smaller tests then use another command name and check that the marker
 * for too deeply nested values is told apart from other binary values. The tests share no state.
 */
#include "core/bridge/argument_reader.hpp"

#include <gtest/gtest.h>

#include "core/bridge/deep_value.hpp"

namespace {

using host::bridge::Arguments;
using host::bridge::Bytes;
using host::bridge::read_string_arg;
using nlohmann::json;

// `ok` decides what `expected` is held against: the returned string when true, the whole error
// text when false. `args` takes a JSON value or Bytes, so one table covers both kinds of payload.
struct Case {
    const char* name;
    Arguments args;
    const char* key;
    const char* expected;  // the value, or the full error text
    bool ok;
};

TEST(ArgumentReader, ValuesAndExactErrorTexts) {
    // JSON that is not an object (array, string, null) gives the same "missing required key" text
    // as an object without the key. A member of the wrong type is described instead: numbers and
    // booleans with their value, such as integer `42`, but arrays and objects just as sequence and
    // map. A deep value marker matters only when it is the member being read, as the last two rows
    // show.
    const Case cases[] = {
        {"string", json{{"title", "Hallo"}, {"body", "Welt"}}, "title", "Hallo", true},
        {"empty string stays empty", json{{"title", ""}}, "title", "", true},
        {"extra members ignored", json{{"body", "b"}, {"x", 1}, {"title", "t"}}, "body", "b", true},
        {"unicode copied as is", json{{"title", "\xc3\xbc\xe2\x82\xac"}}, "title",
         "\xc3\xbc\xe2\x82\xac", true},
        {"bytes payload", Bytes{1, 2, 3}, "title",
         "invalid args `title` for command `notify_desktop`: command notify_desktop expected a "
         "value "
         "for key title but the IPC call used a bytes payload",
         false},
        {"empty bytes payload", Bytes{}, "body",
         "invalid args `body` for command `notify_desktop`: command notify_desktop expected a "
         "value "
         "for key body but the IPC call used a bytes payload",
         false},
        {"missing key", json{{"title", "t"}}, "body",
         "invalid args `body` for command `notify_desktop`: command notify_desktop missing "
         "required key body",
         false},
        {"key differs in case", json{{"Title", "t"}}, "title",
         "invalid args `title` for command `notify_desktop`: command notify_desktop missing "
         "required key title",
         false},
        {"array instead of object", json::array({"t", "b"}), "title",
         "invalid args `title` for command `notify_desktop`: command notify_desktop missing "
         "required key title",
         false},
        {"string instead of object", json("t"), "title",
         "invalid args `title` for command `notify_desktop`: command notify_desktop missing "
         "required key title",
         false},
        {"null instead of object", json(nullptr), "title",
         "invalid args `title` for command `notify_desktop`: command notify_desktop missing "
         "required key title",
         false},
        {"integer", json{{"title", 42}}, "title",
         "invalid args `title` for command `notify_desktop`: invalid type: integer `42`, expected "
         "a string",
         false},
        {"negative integer", json{{"title", -7}}, "title",
         "invalid args `title` for command `notify_desktop`: invalid type: integer `-7`, expected "
         "a string",
         false},
        {"float", json{{"title", 1.5}}, "title",
         "invalid args `title` for command `notify_desktop`: invalid type: floating point `1.5`, "
         "expected a string",
         false},
        {"true", json{{"title", true}}, "title",
         "invalid args `title` for command `notify_desktop`: invalid type: boolean `true`, "
         "expected a string",
         false},
        {"false", json{{"title", false}}, "title",
         "invalid args `title` for command `notify_desktop`: invalid type: boolean `false`, "
         "expected a string",
         false},
        {"null member", json{{"title", nullptr}}, "title",
         "invalid args `title` for command `notify_desktop`: invalid type: null, expected a string",
         false},
        {"array member", json{{"title", json::array({1})}}, "title",
         "invalid args `title` for command `notify_desktop`: invalid type: sequence, expected a "
         "string",
         false},
        {"object member", json{{"title", json::object()}}, "title",
         "invalid args `title` for command `notify_desktop`: invalid type: map, expected a string",
         false},
        {"member that stood too deep",
         json{{"title", host::bridge::deep_value_marker()}, {"body", "b"}}, "title",
         "invalid args `title` for command `notify_desktop`: nested deeper than 128 levels", false},
        {"too deep member beside the one read",
         json{{"title", "t"}, {"x", host::bridge::deep_value_marker()}}, "title", "t", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = read_string_arg("notify_desktop", c.key, c.args);
        // This must stop the row on a mismatch, because the next line reads the side of `r` that
        // `c.ok` names. The streamed text is built only on failure and picks the side that is
        // really held.
        ASSERT_EQ(r.has_value(), c.ok) << (r ? *r : r.error());
        EXPECT_EQ(c.ok ? *r : r.error(), c.expected);
    }
}

TEST(ArgumentReader, NamesTheCommandAsCalled) {
    // The name holds a dot and must come out unchanged in both places where the message repeats
    // it.
    auto r = read_string_arg("window.title", "label", Arguments{json::object()});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(),
              "invalid args `label` for command `window.title`: command window.title missing "
              "required key label");
}

TEST(ArgumentReader, DescribesTheDeepValueMarkerApartFromBytes) {
    EXPECT_EQ(host::bridge::describe_json_value(host::bridge::deep_value_marker()),
              "value nested deeper than 128 levels");
    EXPECT_EQ(host::bridge::describe_json_value(json::binary({1, 2})), "byte array");
    // An empty binary value with subtype 7 is not the marker, and neither is a string that
    // resembles the marker's description. Text inside a call's arguments thus cannot pass for a
    // replaced value.
    EXPECT_FALSE(host::bridge::is_deep_value(json::binary({}, 7)));
    EXPECT_FALSE(host::bridge::is_deep_value(json("nested deeper than 128 levels")));
}

}  // namespace
