// One environment variable of the process, read as Unicode text.
//
// Contract: `environment_utf8(name)` reads the variable through the UTF-16 environment and
// yields its value as UTF-8, exactly as stored (an empty value stays empty). A variable that
// is not set, or whose value is not Unicode text (an unpaired surrogate), yields std::nullopt,
// and the two cases are not told apart. The ANSI environment (std::getenv) is never used: it
// would hand out the active code page's bytes instead of the text.
#pragma once

#include <optional>
#include <string>

namespace host::win32 {

[[nodiscard]] std::optional<std::string> environment_utf8(const wchar_t* name);

}  // namespace host::win32
