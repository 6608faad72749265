/*
 * Decodes and encodes pattern text through the URL library's UTF-8 routines and answers questions
 * about characters by binary search in sorted tables. A lookup finds the last entry that starts at
 * or before the code point, then checks whether that entry covers it.
 */
#include "urlpattern/unicode.hpp"

#include <algorithm>

#include "url/utf8.hpp"
#include "urlpattern/unicode_table.hpp"

namespace host::urlpattern::unicode {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool in_ranges(char32_t c, const unicode_table::Range* ranges, std::size_t count) {
    const unicode_table::Range* end = ranges + count;
    const auto* it = std::upper_bound(
        ranges, end, c,
        [](char32_t value, const unicode_table::Range& r) { return value < r.first; });
    // The search returns the first range starting after c, so the one before is the sole
    // candidate; there is none when c lies below the first range.
    return it != ranges && c <= (it - 1)->last;
}

}  // namespace

Decoded decode(std::string_view text) {
    Decoded out;
    out.code_points.reserve(text.size());
    out.offsets.reserve(text.size() + 1);
    std::size_t pos = 0;
    while (pos < text.size()) {
        // The offset is stored before next() moves pos: "aé" gives 0, 1 and the final 3.
        out.offsets.push_back(pos);
        out.code_points.push_back(url::utf8::next(text, pos));
    }
    out.offsets.push_back(text.size());
    return out;
}

char32_t code_point_at(std::string_view text, std::size_t pos, std::size_t* length) {
    std::size_t end = pos;
    const char32_t c = end < text.size() ? url::utf8::next(text, end) : kReplacement;
    if (length != nullptr) *length = end - pos;
    return c;
}

void append_utf8(std::string& out, char32_t c) {
    url::utf8::append(out, c);
}

std::string to_scalar_values(std::string_view text) {
    if (url::utf8::is_ascii(text)) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) append_utf8(out, url::utf8::next(text, pos));
    return out;
}

bool is_valid_name_code_point(char32_t c, bool first) {
    if (c == U'$' || c == U'_') return true;
    // '_' and '$' passed above; digits and joiners pass only as later characters.
    if (first) return in_ranges(c, unicode_table::kIdStart, unicode_table::kIdStartCount);
    if (c == 0x200C || c == 0x200D) return true;  // ZWNJ, ZWJ
    return in_ranges(c, unicode_table::kIdContinue, unicode_table::kIdContinueCount);
}

char32_t fold_case(char32_t c) {
    if (c < 0x80) return (c >= U'A' && c <= U'Z') ? c + 0x20 : c;
    const unicode_table::FoldRun* begin = unicode_table::kFolding;
    const unicode_table::FoldRun* end = begin + unicode_table::kFoldingCount;
    const auto* it = std::upper_bound(
        begin, end, c,
        [](char32_t value, const unicode_table::FoldRun& r) { return value < r.first; });
    if (it == begin) return c;
    const unicode_table::FoldRun& run = *(it - 1);
    const char32_t offset = c - run.first;
    // With first 0x100, stride 2 and delta 1, 0x100 folds to 0x101, while 0x101 has offset 1 and
    // stays.
    if (offset % run.stride != 0 || offset / run.stride >= run.count) return c;
    // Signed arithmetic, since delta can be negative.
    return static_cast<char32_t>(static_cast<std::int64_t>(c) + run.delta);
}

}  // namespace host::urlpattern::unicode
