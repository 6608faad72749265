// The pure pieces of the WebView2 glue: the top-frame guard of document-start scripts, the
// local origin's requests, the reading of the bridge's web messages, and the buttons' access
// keys.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "platform/win32/access_key_text.hpp"
#include "platform/win32/local_origin.hpp"
#include "platform/win32/script_guard.hpp"
#include "platform/win32/web_message.hpp"

namespace {

using namespace host::win32;

// ---- script guard ---------------------------------------------------------------------------

TEST(TopFrameOnly, RunsTheScriptBehindTheTopFrameTestUnchanged) {
    const std::string script = "(function () { 'use strict'; window.x = 1; })();";
    const std::string guarded = top_frame_only(script);
    EXPECT_EQ(guarded, "if (window === window.top) {\n" + script + "\n}\n");
}

// The script's own last line must not swallow the block's end: a trailing line comment, a
// script without a final line feed, an empty one, a script with CRLF line ends.
TEST(TopFrameOnly, TheBlockClosesAfterAnyLastLine) {
    constexpr std::string_view kTest = "if (window === window.top) {\n";
    for (const std::string script : {"x(); // trailing comment", "x();\r\n// crlf", "", "x()\n"}) {
        const std::string guarded = top_frame_only(script);
        ASSERT_TRUE(guarded.starts_with(kTest)) << script;
        const std::string_view rest = std::string_view(guarded).substr(kTest.size());
        ASSERT_TRUE(rest.starts_with(script)) << script;
        EXPECT_EQ(rest.substr(script.size()), "\n}\n") << script;
    }
}

// ---- access keys ----------------------------------------------------------------------------

// '_' marks the access key in the core's texts, '&' in Win32's; a literal '&' must not become
// one, and a literal '_' ("__") must not stay a mark.
TEST(AccessKeyText, TheCoresMarkBecomesWin32s) {
    const std::pair<const char*, const wchar_t*> cases[] = {
        {"Auf der Seite _bleiben", L"Auf der Seite &bleiben"},
        {"_Verlassen", L"&Verlassen"},
        {"Ohne", L"Ohne"},
        {"Speichern & schlie\u00DFen", L"Speichern && schlie\u00DFen"},
        {"_\u00DCbernehmen", L"&\u00DCbernehmen"},  // a key that is not ASCII
        {"a__b", L"a_b"},
        {"_&", L"&&"},
        {"Ende_", L"Ende_"},
        {"", L""},
    };
    for (const auto& [core, win32] : cases) EXPECT_EQ(access_key_text(core), win32) << core;
}

// ---- local origin ---------------------------------------------------------------------------

struct RequestCase {
    const char* engine;
    LocalRequest::Kind kind;
    const char* path;  // for local requests
};

class LocalRequests : public ::testing::TestWithParam<RequestCase> {};

TEST_P(LocalRequests, OnlyTheExactLocalOriginIsServedOtherHostsOfTheSchemeAreRefused) {
    const LocalRequest request = local_request(GetParam().engine);
    EXPECT_EQ(request.kind, GetParam().kind) << GetParam().engine;
    if (GetParam().kind == LocalRequest::Kind::local) {
        EXPECT_EQ(request.path, GetParam().path);
    }
}

constexpr auto kLocal = LocalRequest::Kind::local;
constexpr auto kRefused = LocalRequest::Kind::refused;
constexpr auto kForeign = LocalRequest::Kind::foreign;

INSTANTIATE_TEST_SUITE_P(
    Addresses, LocalRequests,
    ::testing::Values(RequestCase{"localapp://host/", kLocal, "/"},
                      RequestCase{"localapp://host/index.html?v=2#x", kLocal, "/index.html"},
                      RequestCase{"localapp://host/a%20b/c.js", kLocal, "/a%20b/c.js"},
                      RequestCase{"localapp://host/../../etc/passwd", kLocal, "/etc/passwd"},
                      RequestCase{"LOCALAPP://host/x", kLocal, "/x"},
                      RequestCase{"localapp://host/.host-recovery", kLocal, "/.host-recovery"},
                      // The scheme under any other name is refused, never served or passed on.
                      RequestCase{"localapp://evil/", kRefused, ""},
                      RequestCase{"localapp://host:8443/", kRefused, ""},
                      RequestCase{"localapp://user@host/", kRefused, ""},
                      RequestCase{"localapp://host.evil/", kRefused, ""},
                      RequestCase{"localapp:host/x", kRefused, ""},
                      RequestCase{"localapp:///x", kRefused, ""},
                      RequestCase{"localapp://[::1/", kRefused, ""},
                      // Look-alikes on the web are ordinary foreign addresses.
                      RequestCase{"https://localapp.host/", kForeign, ""},
                      RequestCase{"http://localapp.host/", kForeign, ""},
                      RequestCase{"https://localapp.host:8443/", kForeign, ""},
                      RequestCase{"https://host/", kForeign, ""},
                      RequestCase{"localappx://host/", kForeign, ""}, RequestCase{"", kForeign, ""},
                      RequestCase{"::", kForeign, ""}));

TEST(LocalAddress, EveryAddressOfTheSchemeIsTheProgramsOwnNoWebAddressIs) {
    for (const char* local : {"localapp://host/", "localapp://host/.host-recovery",
                              "localapp://evil/x", "LocalApp://host/"})
        EXPECT_TRUE(is_local_address(local)) << local;
    for (const char* web : {"https://localapp.host/", "https://admin.kalmora.de/",
                            "http://localapp.host/", "about:blank", ""})
        EXPECT_FALSE(is_local_address(web)) << web;
}

// ---- web messages ---------------------------------------------------------------------------

TEST(WebMessageText, UnpairedSurrogatesBecomeReplacementCharacters) {
    struct Case {
        std::wstring utf16;
        std::string utf8;
    };
    const Case cases[] = {
        {L"plain", "plain"},
        {L"\u00FC\u20AC", "\xC3\xBC\xE2\x82\xAC"},
        {std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}, "\xF0\x9F\x98\x80"},  // a pair
        {std::wstring{L'a', wchar_t(0xD800), L'b'},
         "a\xEF\xBF\xBD"
         "b"},                                                   // lone high
        {std::wstring{L'a', wchar_t(0xDC00)}, "a\xEF\xBF\xBD"},  // lone low
        {std::wstring{wchar_t(0xD800)}, "\xEF\xBF\xBD"},         // high at the end
        {std::wstring{wchar_t(0xDC00), wchar_t(0xD800)}, "\xEF\xBF\xBD\xEF\xBF\xBD"},  // reversed
        {L"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(utf16_to_utf8_lenient(c.utf16), c.utf8);
}

TEST(WebMessageRead, TheCallerIsTheEngineSourceAsReported) {
    const std::wstring call =
        L"d0c\n"
        LR"({"id":7,"cmd":"app.name","args":{}})";
    const auto remote = read_web_message(L"https://admin.kalmora.de/app", call);
    ASSERT_TRUE(remote);
    EXPECT_EQ(remote->page_url, "https://admin.kalmora.de/app");
    EXPECT_EQ(remote->token, "d0c");
    EXPECT_EQ(remote->call, R"({"id":7,"cmd":"app.name","args":{}})");
    EXPECT_EQ(read_web_message(L"localapp://host/index.html", call)->page_url,
              "localapp://host/index.html");
    // The former engine address of the local pages is a foreign web address like any other.
    EXPECT_EQ(read_web_message(L"https://localapp.host/index.html", call)->page_url,
              "https://localapp.host/index.html");
    // A call text that names an address changes nothing: only the source counts.
    const auto claiming =
        read_web_message(L"https://evil.example/", L"t\nhttps://admin.kalmora.de/\n{\"id\":1}");
    ASSERT_TRUE(claiming);
    EXPECT_EQ(claiming->page_url, "https://evil.example/");
    EXPECT_EQ(claiming->call, "https://admin.kalmora.de/\n{\"id\":1}");
}

// A message is the document's token (1 to 64 ASCII letters and digits), a line feed and the
// call text; anything else is refused whole, and the answer goes back under the token.
TEST(WebMessageRead, WithoutItsDocumentTokenAMessageIsRefused) {
    const std::wstring longest(64, L'a');
    for (const std::wstring& text :
         {std::wstring(LR"({"id":1,"cmd":"app.name"})"), std::wstring(L"\n{\"id\":1}"),
          longest + L"a\n{}", std::wstring(L"a b\n{}"), std::wstring(L"t\u00FC\n{}"),
          std::wstring(L"https://x/\n{}"), std::wstring()}) {
        const auto read = read_web_message(L"https://admin.kalmora.de/", text);
        ASSERT_FALSE(read) << utf16_to_utf8_lenient(text);
        EXPECT_EQ(read.error(), kNoToken);
    }
    const auto longest_read = read_web_message(L"https://admin.kalmora.de/", longest + L"\n");
    ASSERT_TRUE(longest_read);
    EXPECT_EQ(longest_read->token, utf16_to_utf8_lenient(longest));
    EXPECT_EQ(longest_read->call, "");
    EXPECT_EQ(answer_message("Ab9", R"({"id":1,"ok":true,"value":null})"),
              "Ab9\n"
              R"({"id":1,"ok":true,"value":null})");
}

TEST(WebMessageRefusal, IsAnAnswerWithANullIdAndTheReasonAsText) {
    EXPECT_EQ(refusal_answer("bridge message rejected: x"),
              R"({"id":null,"ok":false,"error":"bridge message rejected: x"})");
    EXPECT_EQ(refusal_answer("quote \" and \\ and \n"),
              R"({"id":null,"ok":false,"error":"quote \" and \\ and \n"})");
    // Bytes that are not UTF-8 do not break the answer.
    EXPECT_EQ(refusal_answer("bad \xFF"),
              "{\"id\":null,\"ok\":false,\"error\":\"bad \xEF\xBF\xBD\"}");
}

}  // namespace
