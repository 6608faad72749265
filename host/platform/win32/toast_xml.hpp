// The XML content of a toast notification with a title and a body. Platform-neutral.
//
// Contract: `toast_xml(title, body)` yields a toast document of the generic template with two
// text elements, the title first. Both texts appear as text, never as markup: "&", "<", ">",
// '"' and "'" are written as entity references. Code points that XML 1.0 does not allow in a
// document at all (C0 controls other than tab, line feed and carriage return; U+FFFE, U+FFFF)
// and each maximal run of bytes that is not UTF-8 become U+FFFD, so that the document always
// loads.
#pragma once

#include <string>
#include <string_view>

namespace host::win32 {

std::string xml_escape_text(std::string_view text);
std::string toast_xml(std::string_view title, std::string_view body);

}  // namespace host::win32
