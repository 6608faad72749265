#include "windows/environment.hpp"

#include <windows.h>

#include <cwchar>
#include <string_view>
#include <vector>

#include "platform/win32/text_conversion.hpp"

namespace kalmora::windows {

std::optional<std::string> environment_utf8(const wchar_t* name) {
    std::wstring value(256, L'\0');
    for (;;) {
        ::SetLastError(ERROR_SUCCESS);
        const DWORD length =
            ::GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
        if (length == 0) {
            // Zero is both "not set" and "set to the empty text"; only the error tells.
            if (::GetLastError() == ERROR_SUCCESS) return std::string();
            return std::nullopt;
        }
        if (length < value.size()) {  // the value and its terminator fitted
            value.resize(length);
            return host::win32::utf16_to_utf8(value);
        }
        value.assign(length, L'\0');  // too small: `length` counts the terminator
    }
}

void remove_engine_overrides() {
    constexpr std::wstring_view kPrefix = L"WEBVIEW2_";
    std::vector<std::wstring> names;
    if (wchar_t* block = ::GetEnvironmentStringsW()) {
        for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
            const std::wstring_view text(entry);
            // "=C:=C:\\" entries of the drives' folders start with '='; they are no settings.
            const auto equals = text.find(L'=', 1);
            if (equals == std::wstring_view::npos || equals < kPrefix.size()) continue;
            const std::wstring_view name = text.substr(0, equals);
            if (::CompareStringOrdinal(name.data(), static_cast<int>(kPrefix.size()),
                                       kPrefix.data(), static_cast<int>(kPrefix.size()),
                                       TRUE) == CSTR_EQUAL)
                names.emplace_back(name);
        }
        ::FreeEnvironmentStringsW(block);
    }
    for (const auto& name : names) ::SetEnvironmentVariableW(name.c_str(), nullptr);
}

}  // namespace kalmora::windows
