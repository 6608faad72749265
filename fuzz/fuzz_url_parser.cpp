// Feeds arbitrary text to the URL parser and to domain to ASCII. Input: a base URL, a
// newline, then the URL to parse (no newline: no base). Checks that a parsed URL's href is
// its serialization and parses again to itself, that a domain comes out of domain to ASCII
// as a fixed point (ASCII, unchanged), and that Punycode and NFC round-trip on the input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "url/host.hpp"
#include "url/nfc.hpp"
#include "url/punycode.hpp"
#include "url/url.hpp"
#include "url/utf8.hpp"

namespace {

void require(bool condition) {
    if (!condition) __builtin_trap();
}

void check_url(const host::url::Url& url) {
    require(url.href == url.serialize());
    const auto again = host::url::parse(url.href);
    require(again.has_value() && again->href == url.href);
    if (url.host && url.host->type == host::url::HostType::Domain) {
        const auto ascii = host::url::domain_to_ascii(url.host->serialized, false);
        require(ascii.has_value() && *ascii == url.host->serialized);
    }
}

void check_domain(std::string_view text) {
    const auto ascii = host::url::domain_to_ascii(text, false);
    if (!ascii) return;
    require(!ascii->empty() && host::url::utf8::is_ascii(*ascii));
    const auto again = host::url::domain_to_ascii(*ascii, false);
    require(again.has_value() && *again == *ascii);
}

void check_unicode(std::string_view text) {
    const std::u32string code_points = host::url::utf8::decode(text);
    if (const auto encoded = host::url::punycode_encode(code_points)) {
        const auto decoded = host::url::punycode_decode(*encoded);
        require(decoded.has_value() && *decoded == code_points);
    }
    const std::u32string nfc = host::url::to_nfc(code_points);
    require(host::url::is_nfc(nfc) && host::url::to_nfc(nfc) == nfc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto newline = input.find('\n');
    const std::string_view text =
        newline == std::string_view::npos ? input : input.substr(newline + 1);

    std::optional<host::url::Url> base;
    if (newline != std::string_view::npos) {
        if (auto parsed = host::url::parse(input.substr(0, newline))) {
            check_url(*parsed);
            base = *std::move(parsed);
        }
    }
    if (const auto url = host::url::parse(text, base ? &*base : nullptr)) check_url(*url);
    check_domain(text);
    check_unicode(text);
    return 0;
}
