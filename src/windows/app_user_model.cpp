/*
 * Writes the display name under the identifier's registry key first and only then gives the
 * process the identifier, so a failed registry step leaves the process's identity as it was.
 */
#include "windows/app_user_model.hpp"

#include <shobjidl.h>

#include "platform/win32/unique_handle.hpp"

namespace kalmora::windows {

std::expected<void, HRESULT> register_app_user_model_id(std::wstring_view id,
                                                        std::wstring_view display_name) {
    const std::wstring key_path = std::wstring(kAppUserModelKeyRoot) + std::wstring(id);
    HKEY raw_key = nullptr;
    LSTATUS status = ::RegCreateKeyExW(HKEY_CURRENT_USER, key_path.c_str(), 0, nullptr, 0,
                                       KEY_SET_VALUE, nullptr, &raw_key, nullptr);
    if (status != ERROR_SUCCESS) return std::unexpected(HRESULT_FROM_WIN32(status));
    const host::win32::UniqueKey key(raw_key);
    const std::wstring name(display_name);
    // The size is in bytes and counts the terminator, as REG_SZ data should: a three-letter name
    // gives (3 + 1) * 2 = 8.
    status = ::RegSetValueExW(key.get(), L"DisplayName", 0, REG_SZ,
                              reinterpret_cast<const BYTE*>(name.c_str()),
                              static_cast<DWORD>((name.size() + 1) * sizeof(wchar_t)));
    if (status != ERROR_SUCCESS) return std::unexpected(HRESULT_FROM_WIN32(status));
    // A view need not end in a null, which the call relies on, hence the copy.
    const std::wstring process_id(id);
    const HRESULT hr = ::SetCurrentProcessExplicitAppUserModelID(process_id.c_str());
    if (FAILED(hr)) return std::unexpected(hr);
    return {};
}

}  // namespace kalmora::windows
