// One environment variable of the process, read as Unicode text.
//
// Contract: `environment_utf8(name)` reads the variable through the UTF-16 environment and
// yields its value as UTF-8, exactly as stored (an empty value stays empty). A variable that
// is not set, or whose value is not Unicode text (an unpaired surrogate), yields std::nullopt,
// and the two cases are not told apart. The ANSI environment (std::getenv) is never used: it
// would hand out the active code page's bytes instead of the text.
//
// `remove_engine_overrides()` removes from the process environment every variable whose name
// begins with "WEBVIEW2_" (in any case): the web engine's loader reads such variables as
// settings (additional browser arguments such as a remote-debugging port, another runtime,
// another profile folder), and the program takes no setting from outside but KALMORA_URL.
#pragma once

#include <optional>
#include <string>

namespace kalmora::windows {

[[nodiscard]] std::optional<std::string> environment_utf8(const wchar_t* name);
void remove_engine_overrides();

}  // namespace kalmora::windows
