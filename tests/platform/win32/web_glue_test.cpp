// The pure pieces of the WebView2 glue: the top-frame guard of document-start scripts, the
// local origin's addresses in both directions, and the reading of the bridge's web messages.
#include <gtest/gtest.h>

#include <optional>
#include <string>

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

// ---- local origin ---------------------------------------------------------------------------

host::url::Url parsed(std::string_view text) {
    auto url = host::url::parse(text);
    EXPECT_TRUE(url.has_value()) << text;
    return url ? *url : host::url::Url{};
}

struct EngineAddressCase {
    const char* page;
    const char* engine;
};

class EngineAddress : public ::testing::TestWithParam<EngineAddressCase> {};

TEST_P(EngineAddress, LocalPagesMoveUnderTheEngineOriginOthersStay) {
    EXPECT_EQ(engine_address(parsed(GetParam().page)), GetParam().engine);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, EngineAddress,
    ::testing::Values(EngineAddressCase{"localapp://host/", "https://localapp.host/"},
                      EngineAddressCase{"localapp://host/index.html?a=1#top",
                                        "https://localapp.host/index.html?a=1#top"},
                      EngineAddressCase{"localapp://host/deep/er/x.css",
                                        "https://localapp.host/deep/er/x.css"},
                      // Another host of the scheme is no local page and is not moved.
                      EngineAddressCase{"localapp://other/x", "localapp://other/x"},
                      EngineAddressCase{"https://admin.kalmora.de/", "https://admin.kalmora.de/"},
                      EngineAddressCase{"about:blank", "about:blank"}));

struct PageAddressCase {
    const char* engine;
    const char* page;
};

class PageAddress : public ::testing::TestWithParam<PageAddressCase> {};

TEST_P(PageAddress, OnlyTheExactEngineOriginIsTheLocalOrigin) {
    EXPECT_EQ(page_address(GetParam().engine), GetParam().page);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, PageAddress,
    ::testing::Values(
        PageAddressCase{"https://localapp.host/", "localapp://host/"},
        PageAddressCase{"https://localapp.host/index.html?q=1#f",
                        "localapp://host/index.html?q=1#f"},
        PageAddressCase{"https://LOCALAPP.host/x", "localapp://host/x"},
        // Not the local origin: another port, credentials, plain http, a longer or shorter host.
        PageAddressCase{"https://localapp.host:8443/", "https://localapp.host:8443/"},
        PageAddressCase{"https://user@localapp.host/", "https://user@localapp.host/"},
        PageAddressCase{"http://localapp.host/", "http://localapp.host/"},
        PageAddressCase{"https://localapp.host.example/", "https://localapp.host.example/"},
        PageAddressCase{"https://x.localapp.host/", "https://x.localapp.host/"},
        PageAddressCase{"https://admin.kalmora.de/a", "https://admin.kalmora.de/a"},
        // What does not parse stays as it is (and is refused by whoever parses it next).
        PageAddressCase{"", ""}, PageAddressCase{"not a url", "not a url"}));

struct RequestCase {
    const char* engine;
    std::optional<std::string> path;
};

class LocalRequestPath : public ::testing::TestWithParam<RequestCase> {};

TEST_P(LocalRequestPath, AnsweredForEveryAddressOfTheEngineHostOnly) {
    EXPECT_EQ(local_request_path(GetParam().engine), GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, LocalRequestPath,
    ::testing::Values(RequestCase{"https://localapp.host/", "/"},
                      RequestCase{"https://localapp.host/index.html?v=2#x", "/index.html"},
                      RequestCase{"https://localapp.host/a%20b/c.js", "/a%20b/c.js"},
                      RequestCase{"https://localapp.host/../../etc/passwd", "/etc/passwd"},
                      // Served whatever the port or credentials: never left to the network.
                      RequestCase{"https://localapp.host:444/x", "/x"},
                      RequestCase{"https://a:b@localapp.host/", "/"},
                      RequestCase{"https://other.host/index.html", std::nullopt},
                      RequestCase{"https://localapp.host.example/", std::nullopt},
                      RequestCase{"http://localapp.host/", std::nullopt},
                      RequestCase{"localapp://host/index.html", std::nullopt},
                      RequestCase{"::", std::nullopt}));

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

TEST(WebMessageRead, TheCallerIsTheEngineSourceWithTheLocalOriginMappedBack) {
    const std::wstring call = LR"({"id":7,"cmd":"app.name","args":{}})";
    const WebMessage remote = read_web_message(L"https://admin.kalmora.de/app", call);
    EXPECT_EQ(remote.page_url, "https://admin.kalmora.de/app");
    EXPECT_EQ(remote.call, R"({"id":7,"cmd":"app.name","args":{}})");
    EXPECT_EQ(read_web_message(L"https://localapp.host/index.html", call).page_url,
              "localapp://host/index.html");
    // A call text that names an address changes nothing: only the source counts.
    const WebMessage claiming =
        read_web_message(L"https://evil.example/", L"https://admin.kalmora.de/\n{\"id\":1}");
    EXPECT_EQ(claiming.page_url, "https://evil.example/");
    EXPECT_EQ(claiming.call, "https://admin.kalmora.de/\n{\"id\":1}");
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
