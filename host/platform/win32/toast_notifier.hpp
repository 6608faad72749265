// Showing one toast notification attributed to an application identifier.
//
// Contract: `show_toast(app_id, title, body)` builds the toast document (toast_xml.hpp),
// creates a notifier for `app_id` and hands the toast to it. It returns as soon as the system
// has taken the toast (display happens later, in the system's own time) with success, or with
// the HRESULT of the first step that failed (for instance REGDB_E_CLASSNOTREG where the system
// has no toast service). The calling thread must be in a COM apartment.
#pragma once

#include <windows.h>

#include <expected>
#include <string_view>

namespace host::win32 {

[[nodiscard]] std::expected<void, HRESULT> show_toast(std::wstring_view app_id,
                                                      std::string_view title,
                                                      std::string_view body);

}  // namespace host::win32
