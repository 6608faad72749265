// Small Unicode helpers for pattern text: UTF-8 decoding with replacement, encoding,
// identifier code points and simple case folding (data: unicode_table.cpp).
//
// Contract: decoding never fails; every ill-formed UTF-8 sequence yields U+FFFD, so the
// rest of the module only sees Unicode scalar values. All functions are pure.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace host::urlpattern::unicode {

// Code points of `text` and, parallel to them, the byte offset where each starts; the
// offsets list has one extra entry, the total byte length.
struct Decoded {
    std::u32string code_points;
    std::vector<std::size_t> offsets;
};
Decoded decode(std::string_view text);

// The code point starting at byte `pos` (U+FFFD when ill-formed, or with length 0 when
// `pos` is at the end) and its byte length.
char32_t code_point_at(std::string_view text, std::size_t pos, std::size_t* length = nullptr);

void append_utf8(std::string& out, char32_t c);

// `text` with every ill-formed UTF-8 sequence replaced by U+FFFD.
std::string to_scalar_values(std::string_view text);

// Whether `c` may start (`first`) or continue a group name: the JavaScript identifier
// start and part sets.
bool is_valid_name_code_point(char32_t c, bool first);

// Unicode simple case folding, as case-insensitive regular expressions compare.
char32_t fold_case(char32_t c);

}  // namespace host::urlpattern::unicode
