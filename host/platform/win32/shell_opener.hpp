// Hand-offs to the Windows shell: opening an address with its default program, and showing a
// file in Explorer.
//
// Contract: `open_with_default(address)` gives the address (UTF-8 or UTF-16) to the shell's
// execute operation with no verb (the default action), no parameters and no working folder,
// shown normally, with no error box of the shell's (SEE_MASK_FLAG_NO_UI); it returns the
// shell's error code when the shell refuses. `reveal_in_explorer`
// opens the folder of `path` in Explorer with the item selected; the calling thread must be in
// a COM apartment. Neither waits for the program it starts.
#pragma once

#include <windows.h>

#include <expected>
#include <string_view>

namespace host::win32 {

[[nodiscard]] std::expected<void, HRESULT> open_with_default(std::wstring_view address);
[[nodiscard]] std::expected<void, HRESULT> open_with_default(std::string_view address);
[[nodiscard]] std::expected<void, HRESULT> reveal_in_explorer(std::wstring_view path);

}  // namespace host::win32
