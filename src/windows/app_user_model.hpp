// The application identifier under which an unpackaged program's toasts are shown.
//
// Contract: `register_app_user_model_id(id, display_name)` records the identifier for the
// current user (HKEY_CURRENT_USER\Software\Classes\AppUserModelId\<id>, value DisplayName),
// which the toast service needs to attribute notifications of a program that has no package
// and no Start-menu shortcut, and makes it the explicit identifier of the process. It returns
// the HRESULT of the first step that failed. Repeating it is harmless.
#pragma once

#include <windows.h>

#include <expected>
#include <string>
#include <string_view>

namespace kalmora::windows {

inline constexpr std::wstring_view kAppUserModelKeyRoot = L"Software\\Classes\\AppUserModelId\\";

[[nodiscard]] std::expected<void, HRESULT> register_app_user_model_id(
    std::wstring_view id, std::wstring_view display_name);

}  // namespace kalmora::windows
