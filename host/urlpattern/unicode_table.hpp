// Identifier and case-folding data for pattern text, generated from the Unicode Character
// Database by unicode_table_gen.py (same Unicode version as the URL library's tables).
//
// Contract: `kIdStart` and `kIdContinue` are sorted, disjoint, inclusive code point ranges.
// `kFolding` is sorted by `first`; code point first + k * stride (k < count) folds to itself
// plus `delta` (Unicode simple case folding); code points in no run fold to themselves.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host::urlpattern::unicode_table {

struct Range {
    char32_t first;
    char32_t last;
};

struct FoldRun {
    char32_t first;
    std::uint16_t count;
    std::uint8_t stride;
    std::int32_t delta;
};

extern const char* const kUnicodeVersion;
extern const Range kIdStart[];
extern const std::size_t kIdStartCount;
extern const Range kIdContinue[];
extern const std::size_t kIdContinueCount;
extern const FoldRun kFolding[];
extern const std::size_t kFoldingCount;

}  // namespace host::urlpattern::unicode_table
