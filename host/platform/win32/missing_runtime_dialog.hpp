// The modal dialog shown when no WebView2 runtime is installed.
//
// Contract: `show_missing_runtime_dialog()` shows a task dialog with the title "Error", the
// error icon, an OK button and three paragraphs, the second of which ends in a link to the
// runtime's download page; a click on the link hands that address to the shell (the default
// browser) and leaves the dialog open. It returns when the user closes the dialog. Needs
// version 6 of the common controls (the executable's manifest asks for it).
#pragma once

#include <string_view>

namespace host::win32 {

inline constexpr std::wstring_view kMissingRuntimeTitle = L"Error";
inline constexpr std::wstring_view kRuntimeDownloadPage =
    L"https://developer.microsoft.com/microsoft-edge/webview2/";

// The dialog's content, paragraphs separated by an empty line, the link in SysLink markup.
std::wstring missing_runtime_content();

void show_missing_runtime_dialog() noexcept;

}  // namespace host::win32
