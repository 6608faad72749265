// Domain to ASCII for ASCII domains only, standing in for the ICU-based step of the URL
// parser in the Windows build until that step has Unicode tables of its own.
//
// Contract: an ASCII domain is lower-cased and refused when empty or when it holds a
// forbidden domain code point, as the full step does for ASCII input; any domain with a
// non-ASCII code point, and any strict (be_strict) request, fails with "domain-to-ASCII".
#include <string>

#include "url/code_points.hpp"
#include "url/host.hpp"
#include "url/utf8.hpp"

namespace host::url {

std::expected<std::string, ParseError> domain_to_ascii(std::string_view domain_utf8,
                                                       bool be_strict) {
    constexpr ParseError kError{"domain-to-ASCII"};
    if (be_strict || domain_utf8.empty() || !utf8::is_ascii(domain_utf8))
        return std::unexpected(kError);
    std::string out(domain_utf8);
    for (char& ch : out) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 0x20);
        if (cp::is_forbidden_domain(static_cast<unsigned char>(ch))) return std::unexpected(kError);
    }
    return out;
}

}  // namespace host::url
