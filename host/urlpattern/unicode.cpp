#include "urlpattern/unicode.hpp"

#include "url/utf8.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace host::urlpattern::unicode {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

char32_t next(std::string_view text, std::size_t& pos) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    auto index = static_cast<std::int32_t>(pos);
    UChar32 c = 0;
    U8_NEXT(bytes, index, length, c);
    pos = static_cast<std::size_t>(index);
    return c < 0 ? kReplacement : static_cast<char32_t>(c);
}

}  // namespace

Decoded decode(std::string_view text) {
    Decoded out;
    out.code_points.reserve(text.size());
    out.offsets.reserve(text.size() + 1);
    std::size_t pos = 0;
    while (pos < text.size()) {
        out.offsets.push_back(pos);
        out.code_points.push_back(next(text, pos));
    }
    out.offsets.push_back(text.size());
    return out;
}

char32_t code_point_at(std::string_view text, std::size_t pos, std::size_t* length) {
    std::size_t end = pos;
    const char32_t c = next(text, end);
    if (length != nullptr) *length = end - pos;
    return c;
}

void append_utf8(std::string& out, char32_t c) { url::utf8::append(out, c); }

std::string to_scalar_values(std::string_view text) {
    bool ascii = true;
    for (const char ch : text) {
        if (static_cast<unsigned char>(ch) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) append_utf8(out, next(text, pos));
    return out;
}

bool is_valid_name_code_point(char32_t c, bool first) {
    if (c == U'$' || c == U'_') return true;
    const auto cp = static_cast<UChar32>(c);
    if (first) return u_hasBinaryProperty(cp, UCHAR_ID_START) != 0;
    if (c == 0x200C || c == 0x200D) return true;  // ZWNJ, ZWJ
    return u_hasBinaryProperty(cp, UCHAR_ID_CONTINUE) != 0;
}

char32_t fold_case(char32_t c) {
    if (c < 0x80) return (c >= U'A' && c <= U'Z') ? c + 0x20 : c;
    return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

}  // namespace host::urlpattern::unicode
