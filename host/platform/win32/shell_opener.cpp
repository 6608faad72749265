#include "platform/win32/shell_opener.hpp"

#include <shellapi.h>
#include <shlobj.h>

#include <cstdint>
#include <string>

#include "platform/win32/text_conversion.hpp"
#include "platform/win32/unique_handle.hpp"

namespace host::win32 {

std::expected<void, HRESULT> open_with_default(std::wstring_view address) {
    const std::wstring target(address);
    const HINSTANCE result =
        ::ShellExecuteW(nullptr, nullptr, target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // Values above 32 mean success; the others are SE_ERR_* codes.
    const auto code = reinterpret_cast<std::intptr_t>(result);
    if (code <= 32) return std::unexpected(HRESULT_FROM_WIN32(static_cast<DWORD>(code)));
    return {};
}

std::expected<void, HRESULT> open_with_default(std::string_view address) {
    return open_with_default(std::wstring_view(utf8_to_utf16(address)));
}

std::expected<void, HRESULT> reveal_in_explorer(std::wstring_view path) {
    const std::wstring item(path);
    PIDLIST_ABSOLUTE raw_list = nullptr;
    HRESULT hr = ::SHParseDisplayName(item.c_str(), nullptr, &raw_list, 0, nullptr);
    if (FAILED(hr)) return std::unexpected(hr);
    const CoTaskMemPtr<ITEMIDLIST> list(raw_list);
    hr = ::SHOpenFolderAndSelectItems(list.get(), 0, nullptr, 0);
    if (FAILED(hr)) return std::unexpected(hr);
    return {};
}

}  // namespace host::win32
