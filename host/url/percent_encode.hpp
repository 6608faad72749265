// Percent-encode sets of the URL Standard, UTF-8 percent-encoding and percent-decoding.
//
// Contract: every encode set contains the C0 controls and all code points above U+007E;
// encoding a code point outside the set copies it, inside the set writes the "%XX" form of
// each of its UTF-8 bytes (upper-case hex). Decoding works on bytes and leaves a "%" that
// is not followed by two hex digits as it is.
#pragma once

#include <string>
#include <string_view>

namespace host::url {

enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo, Component };

bool in_encode_set(char32_t c, EncodeSet set);
// Appends `c` to `out`, percent-encoded when it is in `set`.
void percent_encode_code_point(std::string& out, char32_t c, EncodeSet set);
// UTF-8 percent-encodes a whole string (invalid UTF-8 counts as U+FFFD).
std::string percent_encode(std::string_view utf8_text, EncodeSet set);
std::string percent_decode(std::string_view bytes);

}  // namespace host::url
