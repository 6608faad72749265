#include "url/bidi_rule.hpp"

#include <initializer_list>

#include "url/unicode_data_table.hpp"

namespace host::url {
namespace {

using unicode_data::BidiClass;

BidiClass bidi_class(char32_t c) {
    return unicode_data::record_of(c).bidi;
}

bool is_any(BidiClass value, std::initializer_list<BidiClass> set) {
    for (const BidiClass member : set)
        if (member == value) return true;
    return false;
}

}  // namespace

bool is_bidi_domain_label(std::u32string_view label) {
    for (const char32_t c : label)
        if (is_any(bidi_class(c), {BidiClass::R, BidiClass::AL, BidiClass::AN})) return true;
    return false;
}

bool satisfies_bidi_rule(std::u32string_view label) {
    if (label.empty()) return true;
    // 1: the first character is L, R or AL; R and AL make the label right-to-left.
    const BidiClass first = bidi_class(label.front());
    if (!is_any(first, {BidiClass::L, BidiClass::R, BidiClass::AL})) return false;
    const bool rtl = first != BidiClass::L;

    // 3 and 6: the last character that is not NSM.
    std::size_t end = label.size();
    while (end > 0 && bidi_class(label[end - 1]) == BidiClass::NSM) --end;
    if (end == 0) return false;
    const BidiClass last = bidi_class(label[end - 1]);
    if (rtl && !is_any(last, {BidiClass::R, BidiClass::AL, BidiClass::EN, BidiClass::AN}))
        return false;
    if (!rtl && !is_any(last, {BidiClass::L, BidiClass::EN})) return false;

    // 2 and 5: the classes allowed at all; 4: EN and AN do not mix in a right-to-left label.
    bool has_en = false;
    bool has_an = false;
    for (const char32_t c : label) {
        const BidiClass cls = bidi_class(c);
        if (is_any(cls, {BidiClass::EN, BidiClass::ES, BidiClass::CS, BidiClass::ET, BidiClass::ON,
                         BidiClass::BN, BidiClass::NSM})) {
            has_en = has_en || cls == BidiClass::EN;
            continue;
        }
        if (rtl && is_any(cls, {BidiClass::R, BidiClass::AL, BidiClass::AN})) {
            has_an = has_an || cls == BidiClass::AN;
            continue;
        }
        if (!rtl && cls == BidiClass::L) continue;
        return false;
    }
    return !(rtl && has_en && has_an);
}

}  // namespace host::url
