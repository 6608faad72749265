// The kind of error returned when URL or host parsing fails.
//
// Contract: `name` is the URL Standard's name of the validation error that made parsing
// fail (for example "missing-scheme-non-relative-URL", "port-out-of-range"); it always
// points at static storage.
#pragma once

#include <string_view>

namespace host::url {

struct ParseError {
    std::string_view name;
    friend bool operator==(const ParseError&, const ParseError&) = default;
};

}  // namespace host::url
