/*
 * Sorts the addresses the engine reports by whether they belong to the local scheme. The URL
 * parser decides first, and a plain prefix test stands in only for text that does not parse. Both
 * entry points keep no state, so they can be called in any order.
 */
#include "platform/win32/local_origin.hpp"

#include <algorithm>
#include <cctype>

#include "port.hpp"
#include "url/url.hpp"

namespace host::win32 {
namespace {

// The text begins with "<scheme>:" (scheme names are ASCII and case-insensitive).
bool has_local_scheme_prefix(std::string_view text) {
    const std::string_view scheme = port::kLocalScheme;
    // The size test keeps the index in range, and the colon test turns away longer names:
    // "localapplet:x" fails at its ninth character.
    if (text.size() <= scheme.size() || text[scheme.size()] != ':') return false;
    return std::equal(scheme.begin(), scheme.end(), text.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    });
}

}  // namespace

LocalRequest local_request(std::string_view engine) {
    auto address = url::parse(engine);
    if (!address)
        return has_local_scheme_prefix(engine) ? LocalRequest{LocalRequest::Kind::refused, {}}
                                               : LocalRequest{};
    if (address->scheme != port::kLocalScheme) return LocalRequest{};
    const bool exact = address->host && address->hostname() == port::kLocalHost && !address->port &&
                       !address->includes_credentials() && !address->has_opaque_path;
    if (!exact) return LocalRequest{LocalRequest::Kind::refused, {}};
    return LocalRequest{LocalRequest::Kind::local, address->pathname()};
}

bool is_local_address(std::string_view engine) {
    auto address = url::parse(engine);
    return address ? address->scheme == port::kLocalScheme : has_local_scheme_prefix(engine);
}

}  // namespace host::win32
