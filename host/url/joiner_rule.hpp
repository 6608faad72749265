// The contextual rules for ZERO WIDTH NON-JOINER and ZERO WIDTH JOINER in internationalized
// domain labels (RFC 5892, appendix A.1 and A.2), with combining classes and Joining_Type
// from unicode_data_table.
//
// Contract: `satisfies_joiner_rules` is true when every U+200C and U+200D in `label` is
// allowed where it stands: after a virama, or (U+200C only) between a left- or dual-joining
// and a right- or dual-joining character with only transparent ones in between. Pure.
#pragma once

#include <string_view>

namespace host::url {

bool satisfies_joiner_rules(std::u32string_view label);

}  // namespace host::url
