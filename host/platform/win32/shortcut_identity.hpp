// The AppUserModelID a shortcut carries.
//
// Contract: `set_shortcut_app_user_model_id(shortcut, id)` opens the existing shell link file
// `shortcut` (.lnk), sets its System.AppUserModel.ID property (PKEY_AppUserModel_ID) to `id`
// and saves it in place; the shell then groups a window whose process has that explicit
// identifier under the shortcut's taskbar button. It needs the calling thread in a COM
// apartment and returns the HRESULT of the first step that failed; nothing else of the
// shortcut changes.
#pragma once

#include <windows.h>

#include <expected>
#include <filesystem>
#include <string_view>

namespace host::win32 {

[[nodiscard]] std::expected<void, HRESULT> set_shortcut_app_user_model_id(
    const std::filesystem::path& shortcut, std::wstring_view id);

}  // namespace host::win32
