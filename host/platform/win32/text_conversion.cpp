/*
 * Both directions call the system converter twice, first to measure and then to fill a string of
 * exactly that size. Empty text returns early, because the converters treat a length of zero as an
 * error.
 */
#include "platform/win32/text_conversion.hpp"

#include <windows.h>

#include <climits>

namespace host::win32 {

std::optional<std::string> utf16_to_utf8(std::wstring_view text) {
    if (text.empty()) return std::string();
    // One UTF-16 unit yields at most three UTF-8 bytes, so this bound keeps the byte count within
    // an int.
    if (text.size() > INT_MAX / 4) return std::nullopt;
    const int length = static_cast<int>(text.size());
    const int bytes = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length,
                                            nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return std::nullopt;  // ERROR_NO_UNICODE_TRANSLATION: unpaired surrogate
    std::string out(static_cast<std::size_t>(bytes), '\0');
    if (::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length, out.data(), bytes,
                              nullptr, nullptr) != bytes)
        return std::nullopt;
    return out;
}

std::wstring utf8_to_utf16(std::string_view text) {
    if (text.empty() || text.size() > INT_MAX) return std::wstring();
    const int length = static_cast<int>(text.size());
    // Leaving out MB_ERR_INVALID_CHARS makes malformed bytes convert to a replacement instead of
    // failing the call.
    const int units = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    if (units <= 0) return std::wstring();
    std::wstring out(static_cast<std::size_t>(units), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, out.data(), units);
    return out;
}

}  // namespace host::win32
