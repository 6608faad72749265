// UTF-8 decoding and encoding: the one decoder of the program and its host library.
//
// Contract: decoding follows the Encoding Standard's UTF-8 decoder. Every maximal invalid
// subsequence (bad lead byte, truncated or overlong sequence, surrogate, value above
// U+10FFFF) is one error: `next_scalar` reports it as nothing, `next`, `decode` and
// `make_valid` as U+FFFD, so their callers only ever see scalar values. `append` writes one
// scalar value as UTF-8. Pure and thread-safe.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace host::url::utf8 {

std::u32string decode(std::string_view bytes);
// The scalar value starting at byte `pos` of `bytes` (pos < size), or nothing for a maximal
// invalid subsequence; either way `pos` advances past what was read.
std::optional<char32_t> next_scalar(std::string_view bytes, std::size_t& pos);
// The code point starting at byte `pos` of `bytes` (pos < size; U+FFFD for a maximal
// invalid subsequence), advancing `pos` past it.
char32_t next(std::string_view bytes, std::size_t& pos);
void append(std::string& out, char32_t c);
std::string encode(std::u32string_view text);
// True when every byte is below 0x80.
bool is_ascii(std::string_view bytes);
// True when `bytes` is well-formed UTF-8 (no surrogates, nothing above U+10FFFF).
bool is_valid(std::string_view bytes);
// `bytes` with each maximal invalid subsequence replaced by U+FFFD.
std::string make_valid(std::string_view bytes);

}  // namespace host::url::utf8
