// Unicode Normalization Form C (canonical decomposition, canonical ordering, canonical
// composition, Hangul syllables algorithmically), with the tables of unicode_data_table.
//
// Contract: `to_nfc` returns the NFC form of a sequence of scalar values; `is_nfc` tells
// whether a sequence already is in NFC. Both are pure and never fail.
#pragma once

#include <string>
#include <string_view>

namespace host::url {

std::u32string to_nfc(std::u32string_view text);
bool is_nfc(std::u32string_view text);

}  // namespace host::url
