// The host parser (domains, IPv4, IPv6, opaque hosts) and the host serializer.
#include "url/host.hpp"

#include "url/code_points.hpp"
#include "url/ipv4.hpp"
#include "url/ipv6.hpp"
#include "url/percent_encode.hpp"
#include "url/utf8.hpp"

namespace host::url {
namespace {

Host make_ipv4(std::uint32_t address) {
    Host h;
    h.type = HostType::Ipv4;
    h.ipv4 = address;
    h.serialized = serialize_ipv4(address);
    return h;
}

Host make_ipv6(const Ipv6Pieces& pieces) {
    Host h;
    h.type = HostType::Ipv6;
    h.ipv6 = pieces;
    h.serialized = "[" + serialize_ipv6(pieces) + "]";
    return h;
}

// Empty text overrides the requested type, so an opaque host of "" becomes `HostType::Empty`, not
// Opaque.
Host make_text_host(HostType type, std::string text) {
    Host h;
    h.type = text.empty() ? HostType::Empty : type;
    h.serialized = std::move(text);
    return h;
}

// Rejects forbidden code points in a first pass, before any output is built. '%' is not among
// them, so existing escapes such as "%41" are accepted and are not decoded here.
[[nodiscard]] std::expected<Host, ParseError> parse_opaque_host(std::string_view input) {
    const std::u32string code_points = utf8::decode(input);
    for (char32_t c : code_points)
        if (cp::is_forbidden_host(c)) return std::unexpected(ParseError{"host-invalid-code-point"});
    std::string out;
    out.reserve(input.size());
    for (char32_t c : code_points) percent_encode_code_point(out, c, EncodeSet::C0Control);
    return make_text_host(HostType::Opaque, std::move(out));
}

}  // namespace

std::expected<Host, ParseError> parse_host(std::string_view input, bool is_opaque) {
    if (!input.empty() && input.front() == '[') {
        if (input.size() < 2 || input.back() != ']')
            return std::unexpected(ParseError{"IPv6-unclosed"});
        auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) return std::unexpected(address.error());
        return make_ipv6(*address);
    }
    if (is_opaque) return parse_opaque_host(input);
    // The URL parser never asks for an empty domain; a direct caller gets the error the
    // parser would report for a missing host.
    if (input.empty()) return std::unexpected(ParseError{"host-missing"});

    // Decoding comes before the domain check, so an escape cannot hide a character from it:
    // "a%2Fb" becomes "a/b" and is rejected for the '/'.
    const std::string domain = percent_decode(input);
    auto ascii_domain = domain_to_ascii(domain, false);
    if (!ascii_domain) return std::unexpected(ascii_domain.error());
    if (ends_in_a_number(*ascii_domain)) {
        auto address = parse_ipv4(*ascii_domain);
        if (!address) return std::unexpected(address.error());
        return make_ipv4(*address);
    }
    return make_text_host(HostType::Domain, *std::move(ascii_domain));
}

}  // namespace host::url
