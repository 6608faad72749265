/*
 * Escapes text for the parts of a URL and turns escapes back into bytes. Encoding decodes the
 * UTF-8 input to code points, asks the set test about each one, and appends either the character
 * or its escaped bytes to one output string. Decoding needs no set and works on raw bytes, so its
 * result need not be valid UTF-8.
 */
#include "url/percent_encode.hpp"

#include "url/code_points.hpp"
#include "url/utf8.hpp"

namespace host::url {

bool in_encode_set(char32_t c, EncodeSet set) {
    if (cp::is_c0_control(c) || c > 0x7E) return true;
    switch (set) {
        case EncodeSet::C0Control:
            return false;
        case EncodeSet::Fragment:
            return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
        case EncodeSet::Query:
            return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
        case EncodeSet::SpecialQuery:
            // Larger sets build on smaller ones by recursion, so a character added to Query also
            // reaches SpecialQuery, Path, Userinfo and Component, but not Fragment.
            return in_encode_set(c, EncodeSet::Query) || c == '\'';
        case EncodeSet::Path:
            return in_encode_set(c, EncodeSet::Query) || c == '?' || c == '^' || c == '`' ||
                   c == '{' || c == '}';
        case EncodeSet::Userinfo:
            return in_encode_set(c, EncodeSet::Path) || c == '/' || c == ':' || c == ';' ||
                   c == '=' || c == '@' || (c >= '[' && c <= ']') || c == '|';
        case EncodeSet::Component:
            return in_encode_set(c, EncodeSet::Userinfo) || (c >= '$' && c <= '&') || c == '+' ||
                   c == ',';
    }
    return true;
}

void percent_encode_code_point(std::string& out, char32_t c, EncodeSet set) {
    if (!in_encode_set(c, set)) {
        // The cast loses nothing, since code points above U+007E are in every set and don't get
        // here.
        out.push_back(static_cast<char>(c));
        return;
    }
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string bytes;
    utf8::append(bytes, c);
    // U+00E9 has the bytes C3 A9 and becomes "%C3%A9".
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        out.push_back('%');
        out.push_back(hex[b >> 4]);
        out.push_back(hex[b & 0xF]);
    }
}

std::string percent_encode(std::string_view utf8_text, EncodeSet set) {
    std::string out;
    out.reserve(utf8_text.size());
    for (char32_t c : utf8::decode(utf8_text)) percent_encode_code_point(out, c, set);
    return out;
}

std::string percent_decode(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char b = bytes[i];
        if (b == '%' && i + 2 < bytes.size() && cp::is_ascii_hex_digit(bytes[i + 1]) &&
            cp::is_ascii_hex_digit(bytes[i + 2])) {
            out.push_back(
                static_cast<char>(cp::hex_value(bytes[i + 1]) * 16 + cp::hex_value(bytes[i + 2])));
            // Steps over both digits, so decoded output isn't scanned again: "%2541" gives "%41",
            // not "A".
            i += 2;
        } else {
            out.push_back(b);
        }
    }
    return out;
}

}  // namespace host::url
