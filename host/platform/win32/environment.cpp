#include "platform/win32/environment.hpp"

#include <windows.h>

#include "platform/win32/text_conversion.hpp"

namespace host::win32 {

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
            return utf16_to_utf8(value);
        }
        value.assign(length, L'\0');  // too small: `length` counts the terminator
    }
}

}  // namespace host::win32
