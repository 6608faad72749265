// Button texts with an access key, from the core's form to Win32's.
//
// Contract: `access_key_text(text)` takes UTF-8 text with '_' before its access key (as
// LeaveQuestion has it; "__" is a literal '_') and gives the UTF-16 text a Win32 button shows
// the same way: '&' before the access key and "&&" for a literal '&'. A '_' at the end is
// kept as it is. Pure.
#pragma once

#include <string>
#include <string_view>

namespace host::win32 {

[[nodiscard]] std::wstring access_key_text(std::string_view text);

}  // namespace host::win32
