/*
 * Normalizes text in three steps that must run in this order: decompose each character, sort the
 * combining marks, then recombine pairs in place. A quick scan comes first and skips all of that
 * for text it can prove normalized. The steps share binary searches in the sorted Unicode tables,
 * while Hangul syllables are computed from their code point numbers.
 */
#include "url/nfc.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "url/unicode_data_table.hpp"

namespace host::url {
namespace {

namespace ud = unicode_data;

constexpr char32_t kSBase = 0xAC00;
constexpr char32_t kLBase = 0x1100;
constexpr char32_t kVBase = 0x1161;
constexpr char32_t kTBase = 0x11A7;
constexpr char32_t kLCount = 19;
constexpr char32_t kVCount = 21;
constexpr char32_t kTCount = 28;
constexpr char32_t kNCount = kVCount * kTCount;
constexpr char32_t kSCount = kLCount * kNCount;

// Characters below the limit are taken as class 0 without a table lookup. The quick check relies
// on the same limit.
std::uint8_t combining_class(char32_t c) {
    return c < ud::kQuickCheckLimit ? 0 : ud::record_of(c).combining_class;
}

// The quick check: true when `text` is certainly in NFC, false when it may not be.
bool quick_check_yes(std::u32string_view text) {
    std::uint8_t last = 0;
    for (const char32_t c : text) {
        if (c < ud::kQuickCheckLimit) {
            last = 0;
            continue;
        }
        // A flagged character, or a mark whose class is lower than that of the mark before it,
        // makes the answer uncertain, not negative. `is_nfc` settles such text by a full
        // normalization.
        const ud::Record& record = ud::record_of(c);
        if ((record.flags & ud::kFlagNfcNotYes) != 0) return false;
        if (record.combining_class != 0 && last > record.combining_class) return false;
        last = record.combining_class;
    }
    return true;
}

// Appends the decomposition of `c`, or `c` itself if it has none. Hangul is arithmetic: U+AC01 has
// index 1 and gives U+1100, U+1161 and U+11A8. Table text is appended as it is and not decomposed
// again, so an entry must hold the full decomposition.
void decompose(char32_t c, std::u32string& out) {
    if (c >= kSBase && c < kSBase + kSCount) {
        const char32_t index = c - kSBase;
        out.push_back(kLBase + index / kNCount);
        out.push_back(kVBase + (index % kNCount) / kTCount);
        // Remainder 0 means the syllable has no trailing consonant, so it yields two characters
        // instead of three.
        if (index % kTCount != 0) out.push_back(kTBase + index % kTCount);
        return;
    }
    const ud::Decomposition* begin = ud::kDecompositions;
    const ud::Decomposition* end = begin + ud::kDecompositionCount;
    const auto* it = std::lower_bound(
        begin, end, c,
        [](const ud::Decomposition& d, char32_t value) { return d.code_point < value; });
    if (it == end || it->code_point != c) {
        out.push_back(c);
        return;
    }
    out.append(ud::kDecompositionText + it->offset, it->length);
}

// Canonical ordering: every run of non-starters is sorted stably by combining class.
void reorder(std::u32string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (combining_class(text[i]) == 0) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && combining_class(text[end]) != 0) ++end;
        // The sort has to be stable: marks of equal class keep their order, because swapping them
        // would change the text's meaning.
        std::stable_sort(
            text.begin() + static_cast<std::ptrdiff_t>(i),
            text.begin() + static_cast<std::ptrdiff_t>(end),
            [](char32_t a, char32_t b) { return combining_class(a) < combining_class(b); });
        i = end;
    }
}

// Joins leading consonant and vowel, then that syllable and a trailing consonant, before trying
// the table: U+1100 with U+1161 gives U+AC00, and U+AC00 with U+11A8 gives U+AC01. `kTBase` itself
// stands for "no trailing consonant" and is excluded.
std::optional<char32_t> compose_pair(char32_t first, char32_t second) {
    if (first >= kLBase && first < kLBase + kLCount && second >= kVBase &&
        second < kVBase + kVCount)
        return kSBase + ((first - kLBase) * kVCount + (second - kVBase)) * kTCount;
    if (first >= kSBase && first < kSBase + kSCount && (first - kSBase) % kTCount == 0 &&
        second > kTBase && second < kTBase + kTCount)
        return first + (second - kTBase);
    const ud::Composition* begin = ud::kCompositions;
    const ud::Composition* end = begin + ud::kCompositionCount;
    const auto* it = std::lower_bound(
        begin, end, std::pair{first, second},
        [](const ud::Composition& c, std::pair<char32_t, char32_t> key) {
            return c.first < key.first || (c.first == key.first && c.second < key.second);
        });
    if (it == end || it->first != first || it->second != second) return std::nullopt;
    return it->composite;
}

// Canonical composition of a decomposed, reordered text, in place.
void compose(std::u32string& text) {
    if (text.empty()) return;
    // Index of the starter that later characters may merge into. `out` is the write position; it
    // never passes `i`, so unread characters are not overwritten.
    std::size_t starter = 0;
    // A text that starts with a non-starter has nothing to compose it with.
    unsigned last_class = combining_class(text[0]) == 0 ? 0 : 256;
    std::size_t out = 1;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char32_t c = text[i];
        const unsigned cls = combining_class(c);
        // A kept mark of the same or a higher class stands between `c` and the starter and blocks
        // it. With `last_class` 0, `c` directly follows the starter, so two starters can also
        // combine.
        const bool blocked = last_class != 0 && last_class >= cls;
        if (!blocked) {
            if (const auto composite = compose_pair(text[starter], c)) {
                // `last_class` stays as it was, since the merged character leaves no mark behind.
                // For a, U+0323, U+0302 the starter becomes U+1EA1 and then U+1EAD.
                text[starter] = *composite;
                continue;
            }
        }
        if (cls == 0) starter = out;
        last_class = cls;
        text[out++] = c;
    }
    text.resize(out);
}

}  // namespace

std::u32string to_nfc(std::u32string_view text) {
    if (quick_check_yes(text)) return std::u32string(text);
    std::u32string out;
    out.reserve(text.size() + 8);
    for (const char32_t c : text) decompose(c, out);
    reorder(out);
    compose(out);
    return out;
}

bool is_nfc(std::u32string_view text) {
    return quick_check_yes(text) || to_nfc(text) == text;
}

}  // namespace host::url
