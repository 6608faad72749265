/*
 * Exercises the text formats between page and host in both directions. Incoming calls pass through
 * `decode_invoke_message`, which yields an id, a command and either JSON or bytes, or an error
 * that carries the id where one could be read. The base64 and envelope tests cover the decoders
 * for byte arguments and for the page address sent beside a message. The last test covers the
 * answers going back, which repeat the call's id. The tests share no state, so their order does
 * not matter.
 */
#include "core/bridge/invoke_message.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "core/bridge/base64.hpp"

namespace {

using host::bridge::Bytes;
using host::bridge::decode_invoke_message;
using nlohmann::json;

struct GoodCase {
    const char* text;
    std::uint64_t id;
    const char* command;
    // Also selects the variant alternative the test expects in `args`: JSON when set, `Bytes` when
    // null.
    const char* args_json;  // expected JSON args, or nullptr when bytes are expected
    Bytes bytes;
};

// Member order is free. Arguments left out decode as an empty object, while an explicit null stays
// null. The id may be 0 and goes up to 9007199254740991 (2^53 - 1), the last value up to which a
// JavaScript number holds integers exactly. "AAEC/w==" gives the bytes 0, 1, 2, 255.
TEST(InvokeMessage, DecodesWellFormedCalls) {
    const GoodCase cases[] = {
        {R"({"id":1,"cmd":"notify_desktop","args":{"title":"a","body":"b"}})", 1, "notify_desktop",
         R"({"title":"a","body":"b"})", {}},
        {R"({"cmd":"window.inner_size","id":0,"args":null})", 0, "window.inner_size", "null", {}},
        {R"({"id":9007199254740991,"cmd":"x","args":[1,2]})", 9007199254740991u, "x", "[1,2]", {}},
        {R"({"id":7,"cmd":"x"})", 7, "x", "{}", {}},
        {R"({"id":2,"cmd":"x","args":"s"})", 2, "x", R"("s")", {}},
        {R"({"id":3,"cmd":"image.new","bytes":"AAEC/w=="})", 3, "image.new", nullptr, {0, 1, 2, 255}},
        {R"({"id":4,"cmd":"image.new","bytes":""})", 4, "image.new", nullptr, {}},
        {" \n{\"id\":5,\"cmd\":\"t\u00e4st\",\"args\":{\"k\":\"\\u00fc\"}}\t", 5, "t\u00e4st",
         R"({"k":"\u00fc"})", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto m = decode_invoke_message(c.text);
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

// The id is known once the text parses as an object with a usable id; faults in the other members
// then still carry it. Text that does not parse, or nests too deeply, gives no id here even where
// one is written in it. An id of 9007199254740992 (2^53) is one past the range and counts as no
// id.
TEST(InvokeMessage, RefusesMalformedCalls) {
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
        {std::string(200, '[') + std::string(200, ']'), false, "nested too deeply"},
        {R"({"id":1,"cmd":"x","args":)" + std::string(129, '[') + std::string(129, ']') + "}",
         false, "nested too deeply"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 80));
        auto m = decode_invoke_message(c.text);
        ASSERT_FALSE(m.has_value());
        EXPECT_EQ(m.error().id.has_value(), c.id_known);
        if (c.id_known) {
            // The rows with a known id use 1 throughout.
            EXPECT_EQ(*m.error().id, 1u);
        }
        EXPECT_NE(m.error().message.find(c.message_part), std::string::npos) << m.error().message;
    }
}

TEST(InvokeMessage, DepthLimitIsInclusive) {
    // The object itself is level 1, so args may nest kMaxDepth - 1 levels.
    const auto nested = [](std::size_t levels) {
        // Gives `levels` nested arrays inside the call object, so the whole text is `levels` + 1
        // deep.
        return R"({"id":1,"cmd":"x","args":)" + std::string(levels, '[') + std::string(levels, ']') + "}";
    };
    EXPECT_TRUE(decode_invoke_message(nested(host::bridge::kMaxDepth - 1)).has_value());
    EXPECT_FALSE(decode_invoke_message(nested(host::bridge::kMaxDepth)).has_value());
    // Brackets inside strings do not count.
    const std::string in_string = R"({"id":1,"cmd":"x","args":")" + std::string(500, '[') + "\\\"" +
                                  std::string(500, '{') + R"("})";
    // The escaped quote between the two runs does not end the string, so the 500 braces after it
    // must stay uncounted too.
    EXPECT_TRUE(decode_invoke_message(in_string).has_value());
}

TEST(InvokeMessage, SizeLimit) {
    const std::string head = R"({"id":1,"cmd":"x","args":")";
    const std::string tail = R"("})";
    // The padding is the limit less the surrounding text, which makes the message exactly
    // `kMaxMessageBytes` long.
    std::string fits = head + std::string(host::bridge::kMaxMessageBytes - head.size() - tail.size(), 'a') + tail;
    ASSERT_EQ(fits.size(), host::bridge::kMaxMessageBytes);
    EXPECT_TRUE(decode_invoke_message(fits).has_value());
    // One more byte inside the string keeps the JSON valid, so size is the sole reason for the
    // refusal.
    fits.insert(head.size(), "a");
    auto too_big = decode_invoke_message(fits);
    ASSERT_FALSE(too_big.has_value());
    EXPECT_EQ(too_big.error().message, "message too large");
}

TEST(Base64, RoundTripsEveryLengthAndRefusesNonCanonicalText) {
    // "+/8=" holds the values 62, 63 and 60, in bits 111110 111111 111100; the first 16 bits are
    // 0xfb 0xff and the last two are zero.
    const std::pair<const char*, Bytes> good[] = {
        {"", {}}, {"AA==", {0}}, {"AAA=", {0, 0}}, {"AAAA", {0, 0, 0}},
        {"+/8=", {0xfb, 0xff}}, {"aGVsbG8=", {'h', 'e', 'l', 'l', 'o'}},
    };
    for (const auto& [text, bytes] : good) {
        auto d = host::bridge::base64_decode(text);
        ASSERT_TRUE(d.has_value()) << text;
        EXPECT_EQ(*d, bytes) << text;
    }
    // Unused bits before the padding must be zero. In "AB==" B is 000001, which leaves 0001 after
    // the one byte, so the text is refused although a lax decoder would read 0. The "-" and "_" of
    // the URL alphabet are refused, and so is text after the padding.
    for (const char* bad : {"A", "AA=", "====", "A===", "AA=A", "AAA-", "AAA_", "AB==", "AAB=", "AA==AAAA"}) {
        EXPECT_FALSE(host::bridge::base64_decode(bad).has_value()) << bad;
    }
}

// An envelope is an array of exactly two strings. The second comes out as plain text and is not
// yet decoded as a call.
TEST(Envelope, SplitsUrlAndMessage) {
    auto e = host::bridge::decode_envelope(R"(["https://admin.kalmora.de/x?y","{\"id\":1}"])");
    ASSERT_TRUE(e.has_value()) << e.error();
    EXPECT_EQ(e->page_url, "https://admin.kalmora.de/x?y");
    EXPECT_EQ(e->message, R"({"id":1})");
    for (const char* bad : {"", "{}", R"(["a"])", R"(["a","b","c"])", R"([1,"b"])", R"(["a",{}])"}) {
        EXPECT_FALSE(host::bridge::decode_envelope(bad).has_value()) << bad;
    }
}

// The answers are parsed before comparing, so the order of their members is free.
TEST(Answers, EncodeResolveAndReject) {
    EXPECT_EQ(json::parse(host::bridge::encode_resolve(3, nullptr)),
              json::parse(R"({"id":3,"ok":true,"value":null})"));
    EXPECT_EQ(json::parse(host::bridge::encode_resolve(4, json{{"w", 1}})),
              json::parse(R"({"id":4,"ok":true,"value":{"w":1}})"));
    EXPECT_EQ(json::parse(host::bridge::encode_reject(5, "Command x not found")),
              json::parse(R"({"id":5,"ok":false,"error":"Command x not found"})"));
    // Invalid UTF-8 in an answer is replaced, never thrown.
    const auto text = host::bridge::encode_reject(6, "bad \xff byte");
    // The bytes ef bf bd are U+FFFD, the replacement character, in UTF-8.
    EXPECT_EQ(json::parse(text)["error"], "bad \xef\xbf\xbd byte");
}

}  // namespace
