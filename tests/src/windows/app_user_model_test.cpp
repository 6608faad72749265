// Registering the application identifier for the toasts of an unpackaged program.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "windows/app_user_model.hpp"

namespace {

using namespace kalmora::windows;

constexpr std::wstring_view kId = L"de.vantor.kalmora.admin.test";

std::wstring display_name_in_registry() {
    const std::wstring path = std::wstring(kAppUserModelKeyRoot) + std::wstring(kId);
    wchar_t buffer[256] = {};
    DWORD size = sizeof(buffer);
    if (::RegGetValueW(HKEY_CURRENT_USER, path.c_str(), L"DisplayName", RRF_RT_REG_SZ, nullptr,
                       buffer, &size) != ERROR_SUCCESS)
        return L"<missing>";
    return buffer;
}

// What this can show under Wine: the per-user record. Wine accepts the process's explicit
// identifier but cannot report it back (GetCurrentProcessExplicitAppUserModelID is a stub).
TEST(AppUserModelId, RecordedForTheUser) {
    const std::wstring path = std::wstring(kAppUserModelKeyRoot) + std::wstring(kId);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());

    ASSERT_TRUE(register_app_user_model_id(kId, L"Kalmora Admin (Test)").has_value());
    EXPECT_EQ(display_name_in_registry(), L"Kalmora Admin (Test)");

    // Again, with another name: the record follows, nothing fails.
    ASSERT_TRUE(register_app_user_model_id(kId, L"Kalmora Admin").has_value());
    EXPECT_EQ(display_name_in_registry(), L"Kalmora Admin");
    ::RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());
}

}  // namespace
