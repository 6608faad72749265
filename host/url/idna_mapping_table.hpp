// The UTS #46 IDNA Mapping Table, generated from the Unicode data by idna_table_gen.py.
//
// Contract: `kRanges` is sorted by `first`; a range's status ('V' valid, 'M' mapped,
// 'D' deviation, 'I' ignored, 'X' disallowed) and mapping (UTF-8; nullptr unless 'M' or
// 'I') hold for every code point from `first` up to the next range's `first`.
#pragma once

#include <cstddef>

namespace host::url::idna_table {

struct Range {
    char32_t first;
    char status;
    const char* mapping;
};

extern const char* const kUnicodeVersion;
extern const Range kRanges[];
extern const std::size_t kRangeCount;

}  // namespace host::url::idna_table
