/*
 * Pins down how the argument readers take one named member out of a call's arguments and how they
 * word a refusal. Arguments hold either JSON or a bytes payload, and a reader gives back the value
 * or a full error text that names the key and the command. The first table fixes the complete
 * texts for strings; the second runs the other readers through one text form, so that their shared
 * rules can be compared row by row. The remaining tests cover nested objects and the marker that
 * takes the place of values nested too deep.
 */
#include "core/bridge/argument_reader.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "core/bridge/deep_value.hpp"

namespace {

using host::bridge::Arguments;
using host::bridge::Bytes;
using host::bridge::read_string_arg;
using nlohmann::json;

struct Case {
    const char* name;
    Arguments args;
    const char* key;
    const char* expected;  // the value, or the full error text
    bool ok;
};

TEST(ArgumentReader, ValuesAndExactErrorTexts) {
    // The rows keep three failures apart. A bytes payload has its own wording, JSON that is not an
    // object counts as an object without the key, and a member of the wrong type is described by
    // type and, for numbers and booleans, by value. A marker is an error only for the member being
    // read, so the last row still yields "t".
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
        // This must stop the test on a mismatch: the next line picks `*r` or `r.error()` by
        // `c.ok`, and reading the side an expected does not hold is undefined.
        ASSERT_EQ(r.has_value(), c.ok) << (r ? *r : r.error());
        EXPECT_EQ(c.ok ? *r : r.error(), c.expected);
    }
}

TEST(ArgumentReader, NamesTheCommandAsCalled) {
    // A second command and key show that both names in the text come from the call; the table
    // above uses a single command throughout.
    auto r = read_string_arg("window.title", "label", Arguments{json::object()});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(),
              "invalid args `label` for command `window.title`: command window.title missing "
              "required key label");
}

// Every reader's outcome as one text: the value, "(absent)" for an optional member that is
// not there, or the error.
template <class T>
std::string outcome(const std::expected<T, std::string>& r) {
    if (!r) return r.error();
    // An optional reader succeeds with an empty optional when the member is absent, so a success
    // has to be opened a second time before there is a value to print.
    if constexpr (std::is_same_v<T, std::optional<std::string>> ||
                  std::is_same_v<T, std::optional<std::int64_t>>) {
        if (!*r) return "(absent)";
        // Dumping as JSON puts quotes around strings, so a member holding the text (absent) would
        // come out quoted and could not be confused with the marker word above.
        return json(**r).dump();
    } else {
        return json(*r).dump();
    }
}

using Reader = std::function<std::string(const Arguments&)>;

Reader reader(const char* which, const char* key) {
    // The returned lambda outlives this call, so it captures string copies and does not depend on
    // how long the caller's pointers stay valid.
    const std::string k = key;
    const std::string w = which;
    return [w, k](const Arguments& args) -> std::string {
        using namespace host::bridge;
        // The command is fixed to "c", which is why one prefix fits the errors of the whole table.
        // A misspelt reader name falls through to a text that matches no row, so that row fails.
        if (w == "string") return outcome(read_string_arg("c", k, args));
        if (w == "optional string") return outcome(read_optional_string_arg("c", k, args));
        if (w == "int") return outcome(read_int_arg("c", k, args));
        if (w == "optional int") return outcome(read_optional_int_arg("c", k, args));
        if (w == "bool") return outcome(read_bool_arg("c", k, args));
        if (w == "id") return outcome(read_id_arg("c", k, args));
        if (w == "rid") return outcome(read_rid_arg("c", k, args));
        return "no such reader";
    };
}

// The readers side by side: what each takes, and that a bytes payload, a missing or null
// member and a marker are refused alike by every one of them.
TEST(ArgumentReader, EveryReaderKeepsTheSameRules) {
    constexpr const char* kPrefix = "invalid args `k` for command `c`: ";
    const std::string bytes =
        "command c expected a value for key k but the IPC call used a bytes payload";
    const std::string missing = "command c missing required key k";
    // This local type hides the Case above. Here `expected` holds just the reason of an error, and
    // the common prefix is put in front when the row is compared.
    struct Case {
        const char* reader;
        Arguments args;
        std::string expected;  // a value as JSON text, "(absent)", or the reason of the error
        bool ok;
    };
    // One past the largest int64, 9223372036854775807 + 1 = 9223372036854775808. The sum is done
    // in uint64, since adding 1 in the signed type would overflow.
    const std::uint64_t too_big = std::uint64_t{std::numeric_limits<std::int64_t>::max()} + 1;
    // The number rows mark the edges of the readers. As an int, 4.0 is taken as 4, while 4.5 and
    // also the whole number 1e16 are refused as floating point. An id starts at 0 and may pass the
    // int64 range, so `too_big` is valid there but not as an int. A rid runs from 1 to 4294967295:
    // 0 and 4294967296 are invalid values, whereas `true` is a wrong type and reported in the i64
    // wording.
    const Case cases[] = {
        // A bytes payload has no members, not even optional ones.
        {"optional string", Bytes{1}, bytes, false},
        {"optional int", Bytes{}, bytes, false},
        {"int", Bytes{1}, bytes, false},
        {"bool", Bytes{1}, bytes, false},
        {"id", Bytes{1, 2}, bytes, false},
        {"rid", Bytes{1}, bytes, false},
        // Absent: required members are missing, optional ones absent, also in a non-object.
        {"optional string", json::object(), "(absent)", true},
        {"optional string", json::array({1}), "(absent)", true},
        {"optional int", json{{"x", 1}}, "(absent)", true},
        {"int", json::object(), missing, false},
        {"bool", json("k"), missing, false},
        {"id", json::object(), missing, false},
        {"rid", json::object(), missing, false},
        // Null: absent when optional, a value of the wrong type when required.
        {"optional string", json{{"k", nullptr}}, "(absent)", true},
        {"optional int", json{{"k", nullptr}}, "(absent)", true},
        {"int", json{{"k", nullptr}}, "invalid type: null, expected i64", false},
        {"bool", json{{"k", nullptr}}, "invalid type: null, expected a boolean", false},
        {"id", json{{"k", nullptr}}, "invalid type: null, expected a non-negative integer", false},
        // The marker, optional or not.
        {"optional string", json{{"k", host::bridge::deep_value_marker()}},
         "nested deeper than 128 levels", false},
        {"id", json{{"k", host::bridge::deep_value_marker()}}, "nested deeper than 128 levels",
         false},
        // Values and their types.
        {"optional string", json{{"k", "v"}}, "\"v\"", true},
        {"optional string", json{{"k", 7}}, "invalid type: integer `7`, expected a string", false},
        {"int", json{{"k", -3}}, "-3", true},
        {"int", json{{"k", 4.0}}, "4", true},
        {"int", json{{"k", 4.5}}, "invalid type: floating point `4.5`, expected i64", false},
        {"int", json{{"k", 1e16}}, "invalid type: floating point `1e+16`, expected i64", false},
        {"int", json{{"k", too_big}}, "invalid value: integer `9223372036854775808`, expected i64",
         false},
        {"int", json{{"k", "1"}}, "invalid type: string, expected i64", false},
        {"optional int", json{{"k", 12}}, "12", true},
        {"bool", json{{"k", false}}, "false", true},
        {"bool", json{{"k", 1}}, "invalid type: integer `1`, expected a boolean", false},
        {"id", json{{"k", 0}}, "0", true},
        {"id", json{{"k", too_big}}, "9223372036854775808", true},
        {"id", json{{"k", -1}}, "invalid type: integer `-1`, expected a non-negative integer",
         false},
        {"id", json{{"k", "7"}}, "invalid type: string, expected a non-negative integer", false},
        {"rid", json{{"k", 1}}, "1", true},
        {"rid", json{{"k", 4294967295}}, "4294967295", true},
        {"rid", json{{"k", 0}}, "invalid value: integer `0`, expected a resource id", false},
        {"rid", json{{"k", 4294967296}},
         "invalid value: integer `4294967296`, expected a resource id", false},
        {"rid", json{{"k", true}}, "invalid type: boolean `true`, expected i64", false},
    };
    for (const auto& c : cases) {
        // The reader's name alone would not identify a row, so the arguments are added. The
        // variant is tested first because `std::get<json>` throws when it holds Bytes.
        SCOPED_TRACE(
            std::string(c.reader) + " " +
            (std::holds_alternative<Bytes>(c.args) ? "bytes" : std::get<json>(c.args).dump()));
        // For example, the int row with an empty object expects the prefix followed by "command c
        // missing required key k", while a successful row is compared without it.
        EXPECT_EQ(reader(c.reader, "k")(c.args), c.ok ? c.expected : kPrefix + c.expected);
    }
}

// A nested object is read like the arguments themselves, and a nested value that is not an
// object has no members.
TEST(ArgumentReader, ReadsNestedObjects) {
    // In this initializer a list of pairs that start with a string becomes an object, so `at` is
    // {"x":3} and `options` is plain text.
    const json args = {{"at", {{"x", 3}}}, {"options", "text"}};
    // `args` is const, and looking up a missing key with `[]` on a const json is not allowed; both
    // keys used here exist.
    EXPECT_EQ(host::bridge::read_int_arg("popup", "x", args["at"]).value(), 3);
    EXPECT_EQ(host::bridge::read_int_arg("popup", "y", args["at"]).error(),
              "invalid args `y` for command `popup`: command popup missing required key y");
    // The text under `options` behaves like an empty object: the error says the key is missing and
    // does not mention the string.
    EXPECT_EQ(host::bridge::read_string_arg("notify", "title", args["options"]).error(),
              "invalid args `title` for command `notify`: command notify missing required key "
              "title");
}

TEST(ArgumentReader, DescribesTheDeepValueMarkerApartFromBytes) {
    // The marker has a description of its own, so an error can say that a value was too deep where
    // ordinary binary data is called a byte array.
    EXPECT_EQ(host::bridge::describe_json_value(host::bridge::deep_value_marker()),
              "value nested deeper than 128 levels");
    EXPECT_EQ(host::bridge::describe_json_value(json::binary({1, 2})), "byte array");
    // Neither binary data with another subtype nor a string with the marker's wording may pass for
    // the marker; otherwise ordinary data would be reported as nested too deep.
    EXPECT_FALSE(host::bridge::is_deep_value(json::binary({}, 7)));
    EXPECT_FALSE(host::bridge::is_deep_value(json("nested deeper than 128 levels")));
}

}  // namespace
