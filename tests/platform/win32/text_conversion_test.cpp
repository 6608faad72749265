// The backend's message texts: UTF-8 to UTF-16 never fails, and HRESULTs are written in one form.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/win32/hresult_text.hpp"
#include "platform/win32/text_conversion.hpp"

namespace {

TEST(TextConversion, Utf8ToUtf16ReplacesBrokenBytes) {
    EXPECT_EQ(host::win32::utf8_to_utf16("a\xC3\xBC"), L"a\u00fc");
    EXPECT_EQ(host::win32::utf8_to_utf16("a\xFF"), L"a\uFFFD");
    EXPECT_EQ(host::win32::utf8_to_utf16(""), L"");
}

// Failure codes are negative as HRESULTs: all 32 bits show, zero-padded, upper case.
TEST(HresultText, EightUpperCaseHexDigits) {
    EXPECT_EQ(host::win32::hresult_text(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)), "0x80070002");
    EXPECT_EQ(host::win32::hresult_text(E_NOINTERFACE), "0x80004002");
    EXPECT_EQ(host::win32::hresult_text(S_OK), "0x00000000");
    EXPECT_EQ(host::win32::hresult_text(static_cast<HRESULT>(0xC0000409L)), "0xC0000409");
}

}  // namespace
