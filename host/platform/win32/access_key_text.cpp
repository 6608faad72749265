/*
 * Makes one left-to-right pass over the UTF-8 bytes, then converts the result to UTF-16. Both
 * markers are ASCII, so multi-byte characters pass through intact. For example, "_Save & quit"
 * becomes "&Save && quit".
 */
#include "platform/win32/access_key_text.hpp"

#include "platform/win32/text_conversion.hpp"

namespace host::win32 {

std::wstring access_key_text(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch == '&') {
            out += "&&";
        } else if (ch == '_' && i + 1 < text.size()) {
            ++i;
            if (text[i] == '_')
                out += '_';
            else if (text[i] == '&')
                out += "&&";  // an ampersand cannot be an access key; shown as it is
            else
                out.append(1, '&').append(1, text[i]);
        } else {
            out += ch;
        }
    }
    return utf8_to_utf16(out);
}

}  // namespace host::win32
