// Feeds arbitrary pattern text to the URL pattern compiler. Input: a constructor string
// pattern, a newline, then a URL to match (no newline: the pattern only). Checks that a
// failure carries a message, that the normalized component patterns of a compiled pattern
// compile again to the same texts, and that test() and exec() agree on the URL.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "urlpattern/url_pattern.hpp"

namespace {

using host::urlpattern::UrlPattern;
using host::urlpattern::UrlPatternInit;

void require(bool condition) {
    if (!condition) __builtin_trap();
}

// The components as an init that compiles back to them. Processing an init strips one
// trailing ':' from the protocol, one leading '?' from the search and one leading '#' from the
// hash, so each gets its delimiter first: a hash pattern that itself starts with '#' stays.
UrlPatternInit components(const UrlPattern& pattern) {
    UrlPatternInit init;
    init.protocol = pattern.protocol() + ":";
    init.username = pattern.username();
    init.password = pattern.password();
    init.hostname = pattern.hostname();
    init.port = pattern.port();
    init.pathname = pattern.pathname();
    init.search = "?" + pattern.search();
    init.hash = "#" + pattern.hash();
    return init;
}

// The normalized texts compile back to themselves, except where a group with a modifier is
// empty, as written ("{}?") or once its text is encoded (a pathname group "{#x}?" encodes to
// nothing and is written "{}?"): the parser drops such a group but has already ended the fixed
// part before it, so the texts on either side are encoded on their own and written side by
// side. Compiled again, they are one part and encode differently ("/{}?." gives "/.", which
// canonicalizes to "/"; a hostname ".x{}?0" gives ".x0.0.0.0", which is no valid hostname at
// all). For such patterns only compiling and matching are checked.
bool has_empty_group(std::string_view pattern_text, const UrlPatternInit& init) {
    const auto empty = [](const std::optional<std::string>& text) {
        return text && text->find("{}") != std::string::npos;
    };
    return pattern_text.find("{}") != std::string_view::npos || empty(init.protocol) ||
           empty(init.username) || empty(init.password) || empty(init.hostname) ||
           empty(init.port) || empty(init.pathname) || empty(init.search) || empty(init.hash);
}

void check_compiled(const UrlPattern& pattern, std::string_view pattern_text,
                    std::string_view url) {
    const UrlPatternInit init = components(pattern);
    if (!has_empty_group(pattern_text, init)) {
        const auto again = UrlPattern::compile(init);
        require(again.has_value() && components(*again) == init);
    }
    if (url.empty()) return;
    require(pattern.test(url) == pattern.exec(url).has_value());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto newline = input.find('\n');
    const std::string_view pattern_text = input.substr(0, newline);
    const std::string_view url =
        newline == std::string_view::npos ? std::string_view{} : input.substr(newline + 1);

    for (const bool grant : {false, true}) {
        const auto pattern =
            grant ? UrlPattern::compile_grant(pattern_text) : UrlPattern::compile(pattern_text);
        if (pattern) {
            check_compiled(*pattern, pattern_text, url);
        } else {
            require(!pattern.error().message.empty());
        }
    }
    return 0;
}
