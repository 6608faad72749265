/*
 * Builds the toast document by placing two escaped texts between fixed pieces of markup. The
 * escaping walks the input once, taking ASCII byte by byte and anything else as a whole decoded
 * sequence.
 */
#include "platform/win32/toast_xml.hpp"

#include <cstddef>
#include <optional>

#include "url/utf8.hpp"

namespace host::win32 {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// A code point that an XML 1.0 document may hold (its Char production; U+FFFE and U+FFFF are
// the non-characters it leaves out, controls below U+0020 are handled by the caller).
bool xml_char(char32_t c) {
    return c != 0xFFFE && c != 0xFFFF;
}

}  // namespace

std::string xml_escape_text(std::string_view text) {
    std::string out;
    // Only a first estimate, since escapes lengthen the text: "&" grows from one byte to five.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char ch = text[i];
        const auto byte = static_cast<unsigned char>(ch);
        if (byte >= 0x80) {
            // Decoding moves next while i keeps the start of the sequence, so the original bytes
            // can be copied: for a two-byte character at 0, next becomes 2 and bytes 0 and 1 are
            // appended.
            std::size_t next = i;
            const std::optional<char32_t> scalar = url::utf8::next_scalar(text, next);
            if (scalar && xml_char(*scalar)) {
                out.append(text.substr(i, next - i));
            } else {
                out += kReplacement;
            }
            i = next;
            continue;
        }
        switch (ch) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            // These three must be caught before the default case, which would replace them as
            // controls.
            case '\t':
            case '\n':
            case '\r':
                out += ch;
                break;
            default:
                // Byte 0x07 is replaced, while 0x7F passes unchanged, as XML 1.0 allows it.
                if (byte < 0x20) {
                    out += kReplacement;
                } else {
                    out += ch;
                }
        }
        ++i;
    }
    return out;
}

std::string toast_xml(std::string_view title, std::string_view body) {
    std::string xml = "<toast><visual><binding template=\"ToastGeneric\"><text>";
    // Callers pass raw text: an already escaped "&lt;" would become "&amp;lt;" and show its entity
    // literally.
    xml += xml_escape_text(title);
    xml += "</text><text>";
    xml += xml_escape_text(body);
    xml += "</text></binding></visual></toast>";
    return xml;
}

}  // namespace host::win32
