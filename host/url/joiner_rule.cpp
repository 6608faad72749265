/*
 * Scans a label for the two zero-width joiners and looks up the neighbours of each one in the
 * Unicode tables. The first joiner in a wrong place settles the result; a label without joiners,
 * or an empty one, passes.
 */
#include "url/joiner_rule.hpp"

#include "url/unicode_data_table.hpp"

namespace host::url {
namespace {

using unicode_data::JoiningType;

constexpr char32_t kZwnj = 0x200C;
constexpr char32_t kZwj = 0x200D;

JoiningType joining_type(char32_t c) {
    return unicode_data::record_of(c).joining;
}

// A joiner at the start of a label has no predecessor and so fails this test.
bool follows_virama(std::u32string_view label, std::size_t pos) {
    return pos > 0 &&
           unicode_data::record_of(label[pos - 1]).combining_class == unicode_data::kViramaClass;
}

// (L|D) T* before `pos` and T* (R|D) after it.
bool joins_both_sides(std::u32string_view label, std::size_t pos) {
    std::size_t before = pos;
    while (before > 0 && joining_type(label[before - 1]) == JoiningType::T) --before;
    // Nothing but transparent characters up to the label's edge means there is no letter to join,
    // so the context fails. The same holds on the right.
    if (before == 0) return false;
    const JoiningType left = joining_type(label[before - 1]);
    if (left != JoiningType::L && left != JoiningType::D) return false;

    std::size_t after = pos + 1;
    while (after < label.size() && joining_type(label[after]) == JoiningType::T) ++after;
    if (after == label.size()) return false;
    const JoiningType right = joining_type(label[after]);
    return right == JoiningType::R || right == JoiningType::D;
}

}  // namespace

bool satisfies_joiner_rules(std::u32string_view label) {
    for (std::size_t i = 0; i < label.size(); ++i) {
        if (label[i] == kZwj && !follows_virama(label, i)) return false;
        // The non-joiner has a second chance that the joiner above lacks: it may also stand
        // between two letters that connect.
        if (label[i] == kZwnj && !follows_virama(label, i) && !joins_both_sides(label, i))
            return false;
    }
    return true;
}

}  // namespace host::url
