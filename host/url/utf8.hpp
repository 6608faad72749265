// UTF-8 decoding and encoding for the URL parser.
//
// Contract: `decode_utf8` turns bytes into code points, replacing every maximal invalid
// subsequence (bad lead byte, truncated or overlong sequence, surrogate, value above
// U+10FFFF) by U+FFFD, so the parser only ever sees scalar values. `append_utf8` writes
// one scalar value as UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace host::url::utf8 {

std::u32string decode(std::string_view bytes);
// The code point starting at byte `pos` of `bytes` (pos < size; U+FFFD for a maximal
// invalid subsequence), advancing `pos` past it.
char32_t next(std::string_view bytes, std::size_t& pos);
void append(std::string& out, char32_t c);
std::string encode(std::u32string_view text);
// True when every byte is below 0x80.
bool is_ascii(std::string_view bytes);

}  // namespace host::url::utf8
