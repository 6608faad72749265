// Code point classes used by the URL and host parsers (ASCII classes, C0 controls,
// forbidden host and domain code points, URL code points).
//
// Contract: pure predicates over Unicode code points; no allocation, usable everywhere.
#pragma once

namespace host::url::cp {

constexpr bool is_ascii_digit(char32_t c) {
    return c >= '0' && c <= '9';
}
constexpr bool is_ascii_upper_alpha(char32_t c) {
    return c >= 'A' && c <= 'Z';
}
constexpr bool is_ascii_lower_alpha(char32_t c) {
    return c >= 'a' && c <= 'z';
}
constexpr bool is_ascii_alpha(char32_t c) {
    return is_ascii_upper_alpha(c) || is_ascii_lower_alpha(c);
}
constexpr bool is_ascii_alphanumeric(char32_t c) {
    return is_ascii_alpha(c) || is_ascii_digit(c);
}
constexpr bool is_ascii_hex_digit(char32_t c) {
    return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
constexpr char32_t ascii_lower(char32_t c) {
    return is_ascii_upper_alpha(c) ? c + 0x20 : c;
}
constexpr unsigned hex_value(char32_t c) {
    return is_ascii_digit(c) ? unsigned(c - '0') : unsigned(ascii_lower(c) - 'a' + 10);
}

constexpr bool is_c0_control(char32_t c) {
    return c <= 0x1F;
}
constexpr bool is_c0_control_or_space(char32_t c) {
    return is_c0_control(c) || c == ' ';
}
constexpr bool is_ascii_tab_or_newline(char32_t c) {
    return c == '\t' || c == '\n' || c == '\r';
}

constexpr bool is_forbidden_host(char32_t c) {
    switch (c) {
        case 0x00:
        case '\t':
        case '\n':
        case '\r':
        case ' ':
        case '#':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '@':
        case '[':
        case '\\':
        case ']':
        case '^':
        case '|':
            return true;
        default:
            return false;
    }
}

constexpr bool is_forbidden_domain(char32_t c) {
    return is_forbidden_host(c) || is_c0_control(c) || c == '%' || c == 0x7F;
}

}  // namespace host::url::cp
