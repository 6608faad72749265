// The URL Standard's domain to ASCII: UTS #46 processing (uts46.cpp) as the Standard
// configures it, plus the Standard's own checks on the result.
#include <optional>
#include <string>

#include "url/code_points.hpp"
#include "url/host.hpp"
#include "url/utf8.hpp"
#include "url/uts46.hpp"

namespace host::url {
namespace {

std::string ascii_lowercase(std::string_view text) {
    std::string out(text);
    for (char& ch : out)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 0x20);
    return out;
}

}  // namespace

std::expected<std::string, ParseError> domain_to_ascii(std::string_view domain_utf8,
                                                       bool be_strict) {
    constexpr ParseError kError{"domain-to-ASCII"};
    // Invalid UTF-8 becomes U+FFFD, which the mapping step rejects.
    const std::u32string domain = utf8::decode(domain_utf8);

    std::optional<std::string> result;
    if (be_strict) {
        result = uts46_to_ascii(domain, true);
        if (!result) return std::unexpected(kError);
        return *std::move(result);
    }
    if (utf8::is_ascii(domain_utf8)) {
        // ASCII input is kept (lower-cased) whatever Unicode ToASCII would say of it.
        result = ascii_lowercase(domain_utf8);
    } else {
        result = uts46_to_ascii(domain, false);
        if (!result) return std::unexpected(kError);
    }
    if (result->empty()) return std::unexpected(kError);
    for (char ch : *result)
        if (cp::is_forbidden_domain(static_cast<unsigned char>(ch))) return std::unexpected(kError);
    return *std::move(result);
}

}  // namespace host::url
