// An HRESULT as text for messages, in the one form the Windows backend and the Windows
// program both write.
//
// Contract: `hresult_text(code)` is "0x" and the code's 32 bits as eight upper-case hex digits
// ("0x80070002", "0x00000000"), whatever its sign.
#pragma once

#include <windows.h>

#include <string>

namespace host::win32 {

[[nodiscard]] std::string hresult_text(HRESULT code);

}  // namespace host::win32
