// Reading KALMORA_URL-style variables from the UTF-16 environment: exact text, empty values,
// long values, and unpaired surrogates treated as absent.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>

#include "windows/environment.hpp"

namespace {

using kalmora::windows::environment_utf8;

// Each test writes variables into this process's own environment block through the Win32 call,
// then reads them back as UTF-8 through environment_utf8. The parameterised cases share one
// variable name, so the fixture deletes it after each case. The last test fills several variables
// first, then checks which ones survive remove_engine_overrides.
constexpr const wchar_t* kName = L"KALMORA_TEST_VARIABLE";

struct EnvCase {
    const char* what;
    std::wstring value;
    // nullopt means absent and differs from an empty string, so a case can tell "set to nothing"
    // from "not readable".
    std::optional<std::string> expected;
};

class EnvironmentRead : public ::testing::TestWithParam<EnvCase> {
  protected:
    // A null value deletes the variable, whereas L"" would leave it set but empty.
    void TearDown() override { ::SetEnvironmentVariableW(kName, nullptr); }
};

TEST_P(EnvironmentRead, YieldsTheStoredTextOrNothing) {
    const EnvCase& c = GetParam();
    // ASSERT ends the case if the write fails, so the read below never judges a stale value.
    ASSERT_TRUE(::SetEnvironmentVariableW(kName, c.value.c_str()));
    EXPECT_EQ(environment_utf8(kName), c.expected) << c.what;
}

// The UTF-8 literal for U+00FC is split after \xBC because a hex escape would also swallow the "c"
// of "cher". Lone surrogates are built from wchar_t values, since a universal character name
// cannot denote one.
INSTANTIATE_TEST_SUITE_P(
    Values, EnvironmentRead,
    ::testing::Values(
        EnvCase{"ascii", L"https://example.com/", "https://example.com/"},
        EnvCase{"empty stays empty", L"", ""},
        EnvCase{"blanks kept", L"  https://example.com/  ", "  https://example.com/  "},
        EnvCase{"umlaut as UTF-8, not the ANSI code page", L"https://b\u00fccher.example/",
                "https://b\xC3\xBC"
                "cher.example/"},
        EnvCase{"astral plane pair", L"https://example.com/\U0001F600",
                "https://example.com/\xF0\x9F\x98\x80"},
        EnvCase{"longer than the first buffer", std::wstring(1000, L'a'), std::string(1000, 'a')},
        EnvCase{"lone high surrogate", std::wstring(L"https://x/") + wchar_t(0xD800), std::nullopt},
        EnvCase{"lone low surrogate first", std::wstring(1, wchar_t(0xDC00)) + L"https://x/",
                std::nullopt},
        EnvCase{"reversed pair", std::wstring{wchar_t(0xDE00), wchar_t(0xD83D)}, std::nullopt}));

TEST(EnvironmentReadUnset, AnUnsetVariableIsAbsent) {
    ::SetEnvironmentVariableW(kName, nullptr);
    EXPECT_EQ(environment_utf8(kName), std::nullopt);
}

TEST(EngineOverrides, EveryWebView2VariableGoesAndNothingElse) {
    // The spellings vary in case because Windows ignores case in variable names.
    const wchar_t* removed[] = {L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS",
                                L"webview2_user_data_folder",
                                L"WebView2_Browser_Executable_Folder"};
    for (const auto* name : removed)
        ::SetEnvironmentVariableW(name, L"--remote-debugging-port=9222");
    ::SetEnvironmentVariableW(L"KALMORA_URL", L"https://admin.kalmora.de/");
    ::SetEnvironmentVariableW(L"MY_WEBVIEW2_NOTE", L"kept");
    kalmora::windows::remove_engine_overrides();
    for (const auto* name : removed) EXPECT_EQ(environment_utf8(name), std::nullopt);
    EXPECT_EQ(environment_utf8(L"KALMORA_URL"), "https://admin.kalmora.de/");
    // WEBVIEW2_ occurs inside this name but not at its start, so matching anywhere in the name
    // would fail here.
    EXPECT_EQ(environment_utf8(L"MY_WEBVIEW2_NOTE"), "kept");
}

}  // namespace
