/*
 * Converts between UTF-8 bytes and code points. next_scalar does the decoding and moves the
 * caller's position; next turns its failures into U+FFFD, and decode, is_valid and make_valid loop
 * over one or the other until the bytes run out. Because each call advances by at least one byte,
 * those loops end even on malformed input. append is the encoder behind encode and make_valid.
 */
#include "url/utf8.hpp"

namespace host::url::utf8 {

std::optional<char32_t> next_scalar(std::string_view bytes, std::size_t& pos) {
    const std::size_t n = bytes.size();
    const auto b0 = static_cast<unsigned char>(bytes[pos]);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    // Expected length and the allowed range of the second byte (excludes overlongs,
    // surrogates and values above U+10FFFF), as the Encoding Standard's decoder does.
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    char32_t value = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        value = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        value = b0 & 0x0F;
        // E0 9F BF would be an overlong form of U+07FF, and ED A0 80 the surrogate U+D800.
        // Narrowing the second byte's range is enough to refuse both.
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        value = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        ++pos;
        return std::nullopt;
    }
    for (std::size_t j = 1; j < len; ++j) {
        const auto b = pos + j < n ? static_cast<unsigned char>(bytes[pos + j]) : 0;
        const unsigned char l = j == 1 ? lo : 0x80;
        const unsigned char h = j == 1 ? hi : 0xBF;
        if (pos + j >= n || b < l || b > h) {
            // The offending byte is not consumed: E2 82 41 advances by two, and 41 is then read as
            // a character of its own.
            pos += j;  // the bytes consumed so far form the maximal invalid subsequence
            return std::nullopt;
        }
        // For E2 82 AC the value goes from 0x2 to 0x82 to 0x20AC.
        value = (value << 6) | (b & 0x3F);
    }
    pos += len;
    return value;
}

char32_t next(std::string_view bytes, std::size_t& pos) {
    return next_scalar(bytes, pos).value_or(U'\uFFFD');
}

std::u32string decode(std::string_view bytes) {
    std::u32string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) out.push_back(next(bytes, i));
    return out;
}

// No range check is made: a surrogate would come out as three bytes that next_scalar refuses, so
// callers must pass scalar values.
void append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string encode(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) append(out, c);
    return out;
}

bool is_ascii(std::string_view bytes) {
    for (char ch : bytes)
        if (static_cast<unsigned char>(ch) >= 0x80) return false;
    return true;
}

bool is_valid(std::string_view bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size())
        if (!next_scalar(bytes, pos)) return false;
    return true;
}

std::string make_valid(std::string_view bytes) {
    if (is_valid(bytes)) return std::string(bytes);
    std::string out;
    // U+FFFD takes three bytes and may replace a single one, so the output can outgrow this
    // reservation; the string then reallocates.
    out.reserve(bytes.size() + 8);
    std::size_t pos = 0;
    while (pos < bytes.size()) append(out, next(bytes, pos));
    return out;
}

}  // namespace host::url::utf8
