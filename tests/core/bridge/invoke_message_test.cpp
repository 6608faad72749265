/*
 * Tests the path of a posted call from raw text to decoded message and back to an encoded answer.
 * `decode_invoke_message` yields an id, a command and arguments, or an error that carries the id
 * when it could be established, so that the caller can still be answered. Much of the work is on
 * hostile or odd input: very deep nesting, which is cut off and replaced by a marker, broken
 * surrogate escapes, size limits and non-canonical base64. The helpers that inspect parsed values
 * keep their own stack, so their checks do not recurse with the depth of the value.
 */
#include "core/bridge/invoke_message.hpp"
#include "core/bridge/posted_call.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/bridge/argument_reader.hpp"
#include "core/bridge/base64.hpp"
#include "core/bridge/deep_value.hpp"

namespace {

using host::bridge::Bytes;
using host::bridge::decode_invoke_message;
using nlohmann::json;

// `args_json` decides which alternative a row expects: with a text, the arguments must be equal
// JSON and `bytes` is ignored; with nullptr, they must be exactly `bytes`, which may be empty.
struct GoodCase {
    const char* text;
    std::uint64_t id;
    const char* command;
    const char* args_json;  // expected JSON args, or nullptr when bytes are expected
    Bytes bytes;
};

TEST(InvokeMessage, DecodesWellFormedCalls) {
    // Absent arguments become an empty object, while an explicit null stays null. The largest id
    // accepted is 9007199254740991, which is 2^53 - 1. In the bytes row, AAEC decodes to 0, 1, 2,
    // and /w== to the single byte 255. Member order and surrounding whitespace make no difference.
    const GoodCase cases[] = {
        {R"({"id":1,"cmd":"notify_desktop","args":{"title":"a","body":"b"}})",
         1,
         "notify_desktop",
         R"({"title":"a","body":"b"})",
         {}},
        {R"({"cmd":"window.inner_size","id":0,"args":null})", 0, "window.inner_size", "null", {}},
        {R"({"id":9007199254740991,"cmd":"x","args":[1,2]})", 9007199254740991u, "x", "[1,2]", {}},
        {R"({"id":7,"cmd":"x"})", 7, "x", "{}", {}},
        {R"({"id":2,"cmd":"x","args":"s"})", 2, "x", R"("s")", {}},
        {R"({"id":3,"cmd":"image.new","bytes":"AAEC/w=="})",
         3,
         "image.new",
         nullptr,
         {0, 1, 2, 255}},
        {R"({"id":4,"cmd":"image.new","bytes":""})", 4, "image.new", nullptr, {}},
        {" \n{\"id\":5,\"cmd\":\"t\u00e4st\",\"args\":{\"k\":\"\\u00fc\"}}\t",
         5,
         "t\u00e4st",
         R"({"k":"\u00fc"})",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto m = decode_invoke_message(c.text);
        // The lines after this dereference `m`, so a refused message has to end the test here and
        // show its error.
        ASSERT_TRUE(m.has_value()) << m.error().message;
        EXPECT_EQ(m->id, c.id);
        EXPECT_EQ(m->command, c.command);
        if (c.args_json) {
            ASSERT_TRUE(std::holds_alternative<json>(m->args));
            EXPECT_EQ(std::get<json>(m->args), json::parse(c.args_json));
        } else {
            ASSERT_TRUE(std::holds_alternative<Bytes>(m->args));
            EXPECT_EQ(std::get<Bytes>(m->args), c.bytes);
        }
    }
}

struct BadCase {
    std::string text;
    bool id_known;  // whether the error carries the call id (so the call can be answered)
    const char* message_part;
};

TEST(InvokeMessage, RefusesMalformedCalls) {
    // An error knows the id once the whole text has parsed as an object with a valid id; problems
    // with the command, the bytes or extra members come after that. Text that breaks off or has
    // something trailing loses the id even though it starts with a good one. The id
    // 9007199254740992 is one past the limit. In AB== the B stands for the bits 000001, of which
    // the last four belong to no byte and must be zero, hence the complaint about padding.
    const BadCase cases[] = {
        {"", false, "not valid JSON"},
        {"not json", false, "not valid JSON"},
        {R"({"id":1,"cmd":"x")", false, "not valid JSON"},
        {R"({"id":1,"cmd":"x"} trailing)", false, "not valid JSON"},
        {"{\"id\":1,\"cmd\":\"\xff\"}", false, "not valid JSON"},
        {"[1,2]", false, "not a JSON object"},
        {"42", false, "not a JSON object"},
        {R"({"cmd":"x"})", false, "\"id\""},
        {R"({"id":-1,"cmd":"x"})", false, "\"id\""},
        {R"({"id":1.5,"cmd":"x"})", false, "\"id\""},
        {R"({"id":"1","cmd":"x"})", false, "\"id\""},
        {R"({"id":9007199254740992,"cmd":"x"})", false, "\"id\""},
        {R"({"id":1})", true, "\"cmd\""},
        {R"({"id":1,"cmd":""})", true, "\"cmd\""},
        {R"({"id":1,"cmd":7})", true, "\"cmd\""},
        {R"({"id":1,"cmd":"x","args":{},"bytes":""})", true, "both"},
        {R"({"id":1,"cmd":"x","bytes":5})", true, "base64"},
        {R"({"id":1,"cmd":"x","bytes":"AAE"})", true, "base64"},
        {R"({"id":1,"cmd":"x","bytes":"AA*="})", true, "base64"},
        {R"({"id":1,"cmd":"x","bytes":"AB=="})", true, "padding"},
        {R"({"id":1,"cmd":"x","bytes":"A=AA"})", true, "base64"},
        {R"({"id":1,"cmd":"x","extra":true})", true, "unknown member \"extra\""},
        // Nesting is no reason to refuse a call (DeepValues), but what is left must still be a
        // call.
        {std::string(200, '[') + std::string(200, ']'), false, "not a JSON object"},
        {R"({"id":1,"cmd":)" + std::string(200, '[') + std::string(200, ']') + "}", true,
         "\"cmd\""},
        {R"({"id":1,"cmd":"x","deep":)" + std::string(200, '[') + std::string(200, ']') + "}", true,
         "unknown member \"deep\""},
        {R"({"id":1,"cmd":"x","bytes":)" + std::string(200, '{') + "}", false, "not valid JSON"},
        {R"({"id":1,"cmd":"x","args":)" + std::string(200, '[') + std::string(199, ']') + "}",
         false, "not valid JSON"},
        {R"({"id":1,"cmd":"x","args":)" + std::string(200, '[') + std::string(200, ']') + "} x",
         false, "not valid JSON"},
        {"{\"id\":1,\"cmd\":\"x\",\"args\":" + std::string(200, '[') + "\"\xff\"" +
             std::string(200, ']') + "}",
         false, "not valid JSON"},
    };
    for (const auto& c : cases) {
        // Some rows hold hundreds of brackets; the first 80 characters are enough to recognise
        // them in a failure.
        SCOPED_TRACE(c.text.substr(0, 80));
        auto m = decode_invoke_message(c.text);
        ASSERT_FALSE(m.has_value());
        EXPECT_EQ(m.error().id.has_value(), c.id_known);
        if (c.id_known) {
            // The rows with a known id all use 1, so the number can be fixed here.
            EXPECT_EQ(*m.error().id, 1u);
        }
        // Just a telling part of the message is compared, which leaves the rest of its wording
        // free to change.
        EXPECT_NE(m.error().message.find(c.message_part), std::string::npos) << m.error().message;
    }
}

// Levels of arrays and objects in `value`, counted without recursion; a marker is a leaf.
std::size_t depth_of(const json& value) {
    std::size_t deepest = 0;
    std::vector<std::pair<const json*, std::size_t>> todo{{&value, 1}};
    while (!todo.empty()) {
        // The pair is copied out, not bound by reference, because `pop_back` destroys the element
        // and `emplace_back` may move the others.
        const auto [next, level] = todo.back();
        todo.pop_back();
        if (!next->is_structured()) continue;
        // A scalar gives 0 and an empty array 1. For [[]] the outer array is taken at level 1 and
        // pushes its child with level 2, which makes the result 2.
        deepest = std::max(deepest, level);
        for (const auto& child : *next) todo.emplace_back(&child, level + 1);
    }
    return deepest;
}

// The value itself counts too, so arguments replaced as a whole give 1.
std::size_t markers_in(const json& value) {
    std::size_t count = 0;
    std::vector<const json*> todo{&value};
    while (!todo.empty()) {
        const json* next = todo.back();
        todo.pop_back();
        if (host::bridge::is_deep_value(*next)) ++count;
        if (next->is_structured()) {
            for (const auto& child : *next) todo.push_back(&child);
        }
    }
    return count;
}

// The message object adds a level of its own: nested_args(2) has "args":[[]] and is three levels
// deep in all.
std::string nested_args(std::size_t levels) {
    return R"({"id":1,"cmd":"x","args":)" + std::string(levels, '[') + std::string(levels, ']') +
           "}";
}

TEST(InvokeMessage, DepthLimitIsInclusive) {
    // The object itself is level 1, so args may nest kMaxDepth - 1 levels; the array that
    // would open level kMaxDepth + 1 is replaced by the marker.
    const auto within = decode_invoke_message(nested_args(host::bridge::kMaxDepth - 1));
    ASSERT_TRUE(within.has_value());
    EXPECT_FALSE(within->deep_values);
    EXPECT_EQ(depth_of(std::get<json>(within->args)), host::bridge::kMaxDepth - 1);
    EXPECT_EQ(markers_in(std::get<json>(within->args)), 0u);

    const auto over = decode_invoke_message(nested_args(host::bridge::kMaxDepth));
    ASSERT_TRUE(over.has_value());
    EXPECT_TRUE(over->deep_values);
    // The walk starts at the arguments, which are level 2 of the message, and goes down one array
    // per turn through level kMaxDepth. With a limit of 128 that is 127 arrays, and what the last
    // one holds would have been level 129.
    const json* innermost = &std::get<json>(over->args);
    for (std::size_t level = 2; level < host::bridge::kMaxDepth + 1; ++level) {
        // The size is checked before stepping down, as `front` on an empty array is undefined.
        ASSERT_TRUE(innermost->is_array() && innermost->size() == 1) << "level " << level;
        innermost = &innermost->front();
    }
    EXPECT_TRUE(host::bridge::is_deep_value(*innermost));
    // Brackets inside strings do not count.
    const std::string in_string = R"({"id":1,"cmd":"x","args":")" + std::string(500, '[') + "\\\"" +
                                  std::string(500, '{') + R"("})";
    // The escaped quote in the middle must not end the string either; if it did, the 500 braces
    // after it would count as nesting.
    const auto text = decode_invoke_message(in_string);
    ASSERT_TRUE(text.has_value());
    EXPECT_FALSE(text->deep_values);
}

TEST(InvokeMessage, DeepValuesAreReplacedAndTheRestIsKept) {
    const std::string deep200 = std::string(200, '[') + std::string(200, ']');
    std::string deep_objects;
    // Builds {"k":{"k":...1...}} with 300 objects, so that the limit is also tested where the
    // levels are objects and not arrays.
    for (int i = 0; i < 300; ++i) deep_objects += R"({"k":)";
    deep_objects += "1" + std::string(300, '}');
    struct Case {
        const char* name;
        std::string text;
        std::size_t markers;
        const char* title;        // read from args by the argument reader, or nullptr
        const char* title_error;  // the reader's error otherwise
    };
    // A deep part costs one marker, however far it goes on below the limit: 100000 levels give 1,
    // and two separate deep members give 2. In the last row `title` keeps its outer arrays and the
    // marker sits far inside, so the reader sees a sequence and reports a wrong type, not
    // excessive depth.
    const Case cases[] = {
        {"a deep member beside title and body",
         R"({"id":1,"cmd":"notify_desktop","args":{"title":"t","body":"b","extra":)" + deep200 +
             "}}",
         1, "t", nullptr},
        {"members after the deep one are kept",
         R"({"id":1,"cmd":"notify_desktop","args":{"extra":)" + deep200 + R"(,"title":"after"}})",
         1, "after", nullptr},
        {"two deep members",
         R"({"id":1,"cmd":"x","args":{"a":)" + deep200 + R"(,"title":"t","b":)" + deep200 + "}}", 2,
         "t", nullptr},
        {"deep objects", R"({"id":1,"cmd":"x","args":{"title":"t","o":)" + deep_objects + "}}", 1,
         "t", nullptr},
        {"deep arguments themselves", nested_args(100000), 1, nullptr,
         "invalid args `title` for command `x`: command x missing required key title"},
        {"title a deep array", R"({"id":1,"cmd":"x","args":{"title":)" + deep200 + "}}", 1, nullptr,
         "invalid args `title` for command `x`: invalid type: sequence, expected a string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = decode_invoke_message(c.text);
        ASSERT_TRUE(m.has_value()) << m.error().message;
        EXPECT_EQ(m->id, 1u);
        EXPECT_EQ(m->deep_values, c.markers > 0);
        ASSERT_TRUE(std::holds_alternative<json>(m->args));
        const json& args = std::get<json>(m->args);
        EXPECT_EQ(markers_in(args), c.markers);
        // One level less than the limit, because the message object around the arguments has used
        // up the first.
        EXPECT_LE(depth_of(args), host::bridge::kMaxDepth - 1);
        // What is left copies, compares and dumps without walking the deep part.
        const json copy = args;
        EXPECT_EQ(copy, args);
        EXPECT_FALSE(args.dump().empty());
        auto title = host::bridge::read_string_arg(m->command, "title", m->args);
        if (c.title) {
            // The argument of `value_or` is evaluated even when there is a title, so the inner
            // condition keeps `error()` from being called on a success.
            EXPECT_EQ(title.value_or("(error) " + (title ? "" : title.error())), c.title);
        } else {
            EXPECT_EQ(title ? "(no error)" : title.error(), c.title_error);
        }
    }
}

// Writes each marker as "<deep>", for comparing against a table.
json show_markers(const json& value) {
    json copy = value;
    // The stack points into `copy`. That holds because a marker is overwritten in place and no
    // array or object changes its size while the walk goes on.
    std::vector<json*> todo{&copy};
    while (!todo.empty()) {
        json* next = todo.back();
        todo.pop_back();
        if (host::bridge::is_deep_value(*next)) {
            *next = "<deep>";
        } else if (next->is_structured()) {
            for (auto& child : *next) todo.push_back(&child);
        }
    }
    return copy;
}

TEST(DeepValue, DepthLimitedParseMatchesTheLibraryWithinTheLimit) {
    struct Case {
        const char* text;
        const char* expected;  // the value with each marker written as "<deep>"; nullptr: invalid
        // Counts replacements made while parsing, not markers left in the result. For
        // {"a":[[2]],"a":1} the inner array is level 3 and is replaced, then the second `a` takes
        // over: the count is 1, yet no marker remains.
        std::size_t replaced;
    };
    // Limit 2 keeps the table readable.
    const Case cases[] = {
        {"5", "5", 0},
        {R"("s")", R"("s")", 0},
        {"[1,[2,[3]]]", R"([1,[2,"<deep>"]])", 1},
        {R"({"a":{"b":{}}})", R"({"a":{"b":"<deep>"}})", 1},
        {R"([[],[[]],[[[1,{"x":[]}]]],{"k":[]}])", R"([[],["<deep>"],["<deep>"],{"k":"<deep>"}])",
         3},
        {R"({"a":1,"a":[[2]]})", R"({"a":["<deep>"]})", 1},
        {R"({"a":[[2]],"a":1})", R"({"a":1})", 1},
        {R"([{"a":"]]]","b":[["[[["]]}])", R"([{"a":"]]]","b":"<deep>"}])", 1},
        {" [ 1 , 2 ] ", "[1,2]", 0},
        {"[[[", nullptr, 0},
        {"[1,]", nullptr, 0},
        {"[[[]]] x", nullptr, 0},
        {"[[[]]}", nullptr, 0},
        {"", nullptr, 0},
        {"// c\n[]", nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = host::bridge::parse_depth_limited(c.text, 2);
        if (!c.expected) {
            ASSERT_FALSE(parsed.has_value());
            // Broken input gets the same text whatever is wrong with it, also when the fault lies
            // below the limit or after a part that was replaced.
            EXPECT_EQ(parsed.error(), "message is not valid JSON");
            continue;
        }
        ASSERT_TRUE(parsed.has_value()) << parsed.error();
        EXPECT_EQ(show_markers(parsed->value), json::parse(c.expected));
        EXPECT_EQ(parsed->replaced, c.replaced);
        // A later duplicate member may replace a marker again.
        EXPECT_EQ(host::bridge::contains_deep_value(parsed->value),
                  std::string_view(c.expected).find("<deep>") != std::string_view::npos);
        // With nothing replaced, the result has to equal what the library's own parser makes of
        // the text.
        if (c.replaced == 0) {
            EXPECT_EQ(parsed->value, json::parse(c.text));
        }
    }
    // Far deeper than any stack would take, and bounded afterwards.
    const std::string huge = std::string(4'000'000, '[') + std::string(4'000'000, ']');
    // Of the 4000000 arrays the outer kMaxDepth are kept, and the innermost of those holds the one
    // marker. Here the array is the whole text, so the full limit is available, unlike for
    // arguments inside a message.
    auto parsed = host::bridge::parse_depth_limited(huge, host::bridge::kMaxDepth);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->replaced, 1u);
    EXPECT_EQ(depth_of(parsed->value), host::bridge::kMaxDepth);
}

TEST(InvokeMessage, LoneSurrogateEscapesBecomeTheReplacementCharacter) {
    struct Case {
        const char* escaped;   // the title as JSON string content
        const char* expected;  // the decoded title, UTF-8
        bool repaired;         // whether the text needed a change
    };
    const Case cases[] = {
        {R"(\ud800)", "\xef\xbf\xbd", true},
        {R"(\uDBFF)", "\xef\xbf\xbd", true},
        {R"(\udc00)", "\xef\xbf\xbd", true},
        {R"(a\uDFFFb)",
         "a\xef\xbf\xbd"
         "b",
         true},
        {R"(\ud83d\ude00)", "\xf0\x9f\x98\x80", false},
        {R"(\uD83D\uDE00)", "\xf0\x9f\x98\x80", false},
        {R"(\ude00\ud83d)", "\xef\xbf\xbd\xef\xbf\xbd", true},
        {R"(\ud800\ud800\udc00)", "\xef\xbf\xbd\xf0\x90\x80\x80", true},
        {R"(\ud800\u0041)",
         "\xef\xbf\xbd"
         "A",
         true},
        {R"(\ud800x\udc00)", "\xef\xbf\xbdx\xef\xbf\xbd", true},
        {R"(\\ud800)", "\\ud800", false},
        {R"(\\\ud800)", "\\\xef\xbf\xbd", true},
        {R"(\"\ud800\")", "\"\xef\xbf\xbd\"", true},
        {R"(\u0041\n\/)", "A\n/", false},
        {"plain", "plain", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.escaped);
        const std::string text =
            std::string(R"({"id":1,"cmd":"x","args":{"title":")") + c.escaped + R"("}})";
        // An empty optional means the text needed no change, so well-formed pairs and plain text
        // must not report a repair.
        EXPECT_EQ(host::bridge::replace_lone_surrogates(text).has_value(), c.repaired);
        auto m = decode_invoke_message(text);
        ASSERT_TRUE(m.has_value()) << m.error().message;
        EXPECT_EQ(host::bridge::read_string_arg("x", "title", m->args).value_or("(error)"),
                  c.expected);
    }
    // In member names too; a broken escape is still refused as JSON.
    auto key = decode_invoke_message(R"({"id":1,"cmd":"x","args":{"\ud800":1}})");
    ASSERT_TRUE(key.has_value());
    // The member is found under the replacement character, so repair covers the whole text and not
    // just values.
    EXPECT_TRUE(std::get<json>(key->args).contains("\xef\xbf\xbd"));
    // With three hex digits this is no escape at all. The next check shows that the repair leaves
    // it alone, so the JSON parser gets to refuse it.
    EXPECT_FALSE(decode_invoke_message(R"({"id":1,"cmd":"x","args":"\ud80"})").has_value());
    EXPECT_EQ(host::bridge::replace_lone_surrogates(R"("\ud80")"), std::nullopt);
    EXPECT_EQ(host::bridge::replace_lone_surrogates(R"("\ud800)"),
              std::optional<std::string>(R"("\uFFFD)"));
    // A backslash at the very end has nothing after it to look at, and the text counts as
    // unchanged.
    EXPECT_EQ(host::bridge::replace_lone_surrogates("\\"), std::nullopt);
}

TEST(InvokeMessage, CallIdReadFromTheStartOfTheText) {
    // The id is read from text that may be cut off later, so it must be the first member of an
    // outer object and be followed by a comma or brace. A bare {"id":12 gives nothing, as more
    // digits could follow. Leading zeros, signs, fractions, exponents and numbers above
    // 9007199254740991 are refused as well, and the member name is case-sensitive.
    const std::pair<std::string, std::optional<std::uint64_t>> cases[] = {
        {R"({"id":7,"cmd":"x"})", 7},
        {R"({"id":0})", 0},
        {" {\n \"id\" :\t12 ,", 12},
        {R"({"id":9007199254740991,)", 9007199254740991u},
        {R"({"id":12,"cmd":"x","args":{)", 12},
        {R"({"id":9007199254740992,)", std::nullopt},
        {R"({"id":99999999999999999,)", std::nullopt},
        {R"({"id":07,)", std::nullopt},
        {R"({"id":-1,)", std::nullopt},
        {R"({"id":1.5,)", std::nullopt},
        {R"({"id":1e3,)", std::nullopt},
        {R"({"id":"1",)", std::nullopt},
        {R"({"id":12)", std::nullopt},
        {R"({"cmd":"x","id":1})", std::nullopt},
        {R"({"ID":1,)", std::nullopt},
        {R"([{"id":1}])", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, id] : cases) {
        EXPECT_EQ(host::bridge::peek_call_id(text), id) << text;
    }
}

TEST(InvokeMessage, SizeLimit) {
    const std::string head = R"({"id":1,"cmd":"x","args":")";
    const std::string tail = R"("})";
    // The filler makes the message exactly as long as the limit: 26 bytes of head and 2 of tail
    // leave 16777188 letters.
    std::string fits =
        head + std::string(host::bridge::kMaxMessageBytes - head.size() - tail.size(), 'a') + tail;
    ASSERT_EQ(fits.size(), host::bridge::kMaxMessageBytes);
    EXPECT_TRUE(decode_invoke_message(fits).has_value());
    // The extra letter goes inside the string, so the message stays valid JSON and its size is the
    // one reason left to refuse it.
    fits.insert(head.size(), "a");
    auto too_big = decode_invoke_message(fits);
    ASSERT_FALSE(too_big.has_value());
    EXPECT_EQ(too_big.error().message,
              "call too large: 16777217 bytes, over the limit of 16 MiB (16777216 bytes)");
}

TEST(Base64, RoundTripsEveryLengthAndRefusesNonCanonicalText) {
    // Lengths 0 to 3 and 5 cover the three endings: two padding signs, one, and none. In +/8= the
    // values 62, 63 and 60 give the bits 111110 111111 111100; the first sixteen are fb ff and the
    // last two are zero.
    const std::pair<const char*, Bytes> good[] = {
        {"", {}},
        {"AA==", {0}},
        {"AAA=", {0, 0}},
        {"AAAA", {0, 0, 0}},
        {"+/8=", {0xfb, 0xff}},
        {"aGVsbG8=", {'h', 'e', 'l', 'l', 'o'}},
    };
    for (const auto& [text, bytes] : good) {
        auto d = host::bridge::base64_decode(text);
        ASSERT_TRUE(d.has_value()) << text;
        EXPECT_EQ(*d, bytes) << text;
    }
    // These cover wrong lengths, misplaced padding, the - and _ of the URL alphabet, and text
    // after the padding. AB== and AAB= have non-zero bits that belong to no byte; accepting them
    // would give the same bytes several spellings.
    for (const char* bad :
         {"A", "AA=", "====", "A===", "AA=A", "AAA-", "AAA_", "AB==", "AAB=", "AA==AAAA"}) {
        EXPECT_FALSE(host::bridge::base64_decode(bad).has_value()) << bad;
    }
}

// Every transport posts a head, a line feed and the call text; the call text may hold line
// feeds of its own (JSON whitespace), the head never does.
TEST(PostedCall, SplitsAtTheFirstLineFeed) {
    struct Case {
        std::string_view message;
        std::optional<std::pair<std::string_view, std::string_view>> parts;
    };
    // Later line feeds, including a final one, stay in the call text. A single line feed gives two
    // empty parts, which differs from having none, where there is no result at all.
    const Case cases[] = {
        {"https://admin.kalmora.de/x?y\n{\"id\":1}",
         {{"https://admin.kalmora.de/x?y", "{\"id\":1}"}}},
        {"d0c\n{\n\"id\":1}\n", {{"d0c", "{\n\"id\":1}\n"}}},
        {"\n", {{"", ""}}},
        {"{\"id\":1}", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto posted = host::bridge::split_posted_call(c.message);
        // Once both sides agree, the skip below also covers the rows without parts, so `c.parts`
        // is not dereferenced when empty.
        ASSERT_EQ(posted.has_value(), c.parts.has_value()) << c.message;
        if (!posted) continue;
        EXPECT_EQ(posted->head, c.parts->first);
        EXPECT_EQ(posted->call, c.parts->second);
    }
}

TEST(Answers, EncodeResolveAndReject) {
    // Comparing parsed values leaves member order and spacing in the encoded answer open.
    EXPECT_EQ(json::parse(host::bridge::encode_resolve(3, nullptr)),
              json::parse(R"({"id":3,"ok":true,"value":null})"));
    EXPECT_EQ(json::parse(host::bridge::encode_resolve(4, json{{"w", 1}})),
              json::parse(R"({"id":4,"ok":true,"value":{"w":1}})"));
    EXPECT_EQ(json::parse(host::bridge::encode_reject(5, "Command x not found")),
              json::parse(R"({"id":5,"ok":false,"error":"Command x not found"})"));
    // Invalid UTF-8 in an answer is replaced, never thrown.
    const auto text = host::bridge::encode_reject(6, "bad \xff byte");
    // The stray byte ff becomes U+FFFD, the three bytes ef bf bd, and the text around it is kept.
    EXPECT_EQ(json::parse(text)["error"], "bad \xef\xbf\xbd byte");
}

}  // namespace
