// The bidi rule for internationalized domain labels (RFC 5893, section 2), with Bidi_Class
// from unicode_data_table.
//
// Contract: `is_bidi_domain_label` tells whether a label makes its domain a bidi domain (it
// holds a code point of class R, AL or AN). `satisfies_bidi_rule` checks one label of a bidi
// domain against all six conditions; an empty label satisfies them. Pure.
#pragma once

#include <string_view>

namespace host::url {

bool is_bidi_domain_label(std::u32string_view label);
bool satisfies_bidi_rule(std::u32string_view label);

}  // namespace host::url
