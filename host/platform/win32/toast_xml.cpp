#include "platform/win32/toast_xml.hpp"

#include <cstddef>

namespace host::win32 {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct Sequence {
    std::size_t length = 0;  // 0: not well-formed UTF-8 at this byte
    bool allowed = false;    // a code point that an XML document may hold
};

// The well-formed UTF-8 sequence at `text[i]` (lead byte 0x80 or above), if any.
Sequence sequence_at(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t code_point = 0;
    char32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code_point = lead & 0x1Fu, minimum = 0x80;
    } else if ((lead & 0xF0u) == 0xE0) {
        length = 3, code_point = lead & 0x0Fu, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code_point = lead & 0x07u, minimum = 0x10000;
    } else {
        return {};
    }
    if (text.size() - i < length) return {};
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0u) != 0x80) return {};
        code_point = (code_point << 6) | (next & 0x3Fu);
    }
    if (code_point < minimum || code_point > 0x10FFFF) return {};
    if (code_point >= 0xD800 && code_point <= 0xDFFF) return {};
    return {length, code_point != 0xFFFE && code_point != 0xFFFF};
}

}  // namespace

std::string xml_escape_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char ch = text[i];
        const auto byte = static_cast<unsigned char>(ch);
        if (byte >= 0x80) {
            const Sequence sequence = sequence_at(text, i);
            if (sequence.length == 0) {
                out += kReplacement;
                ++i;
            } else {
                if (sequence.allowed) {
                    out.append(text.substr(i, sequence.length));
                } else {
                    out += kReplacement;
                }
                i += sequence.length;
            }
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
            case '\t':
            case '\n':
            case '\r':
                out += ch;
                break;
            default:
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
    xml += xml_escape_text(title);
    xml += "</text><text>";
    xml += xml_escape_text(body);
    xml += "</text></binding></visual></toast>";
    return xml;
}

}  // namespace host::win32
