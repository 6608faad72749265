/*
 * Each hand-off copies its text into a std::wstring first, since the shell calls take
 * null-terminated strings and a view promises no terminator.
 */
#include "platform/win32/shell_opener.hpp"

#include <shellapi.h>
#include <shlobj.h>

#include <string>

#include "platform/win32/text_conversion.hpp"
#include "platform/win32/unique_handle.hpp"

namespace host::win32 {

std::expected<void, HRESULT> open_with_default(std::wstring_view address) {
    const std::wstring target(address);
    SHELLEXECUTEINFOW execute{};
    execute.cbSize = sizeof(execute);
    // A failure comes back as a value; the shell shows no error box of its own.
    execute.fMask = SEE_MASK_FLAG_NO_UI;
    execute.lpFile = target.c_str();
    execute.nShow = SW_SHOWNORMAL;
    if (::ShellExecuteExW(&execute) == FALSE) {
        const DWORD error = ::GetLastError();
        // HRESULT_FROM_WIN32 maps ERROR_SUCCESS to S_OK, which would make a failure carry a
        // success code, so E_FAIL takes its place.
        return std::unexpected(error == ERROR_SUCCESS ? E_FAIL : HRESULT_FROM_WIN32(error));
    }
    return {};
}

std::expected<void, HRESULT> open_with_default(std::string_view address) {
    // The temporary UTF-16 string lives until the full expression ends, so the view stays valid
    // throughout the call.
    return open_with_default(std::wstring_view(utf8_to_utf16(address)));
}

std::expected<void, HRESULT> reveal_in_explorer(std::wstring_view path) {
    const std::wstring item(path);
    PIDLIST_ABSOLUTE raw_list = nullptr;
    HRESULT hr = ::SHParseDisplayName(item.c_str(), nullptr, &raw_list, 0, nullptr);
    if (FAILED(hr)) return std::unexpected(hr);
    const CoTaskMemPtr<ITEMIDLIST> list(raw_list);
    // With an item count of zero, the list names the item to select, and the shell opens its
    // parent folder.
    hr = ::SHOpenFolderAndSelectItems(list.get(), 0, nullptr, 0);
    if (FAILED(hr)) return std::unexpected(hr);
    return {};
}

}  // namespace host::win32
