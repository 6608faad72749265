// Conversions between the UTF-16 of the Windows API and the UTF-8 of the rest of the program.
//
// Contract: `utf16_to_utf8` is strict: text with an unpaired surrogate is not Unicode text and
// yields std::nullopt; any other text, the empty one included, converts exactly.
// `utf8_to_utf16` never fails: a byte sequence that is not UTF-8 becomes U+FFFD.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host::win32 {

[[nodiscard]] std::optional<std::string> utf16_to_utf8(std::wstring_view text);
[[nodiscard]] std::wstring utf8_to_utf16(std::string_view text);

}  // namespace host::win32
