/*
 * Brings the text of single URL components into canonical form by running it through the URL
 * parser or setters and reading the result back. Apart from protocol and ipv6_hostname, the
 * functions start from a fresh dummy https URL, let a setter or a parser run with a state override
 * change one field, and return that field. Parser failures become a CompileError naming the
 * component, except in pathname, search and hash, which ignore the parser's result.
 */
#include "urlpattern/canonicalize.hpp"

#include "url/url.hpp"

namespace host::urlpattern::canon {

namespace {

url::Url dummy_url() {
    auto parsed = url::parse("https://dummy.invalid/");
    // The literal above is a valid special URL; the parser cannot refuse it.
    return parsed ? std::move(*parsed) : url::Url{};
}

CompileError failure(std::string_view component, std::string_view value, std::string_view reason) {
    return CompileError{"invalid " + std::string(component) + " \"" + std::string(value) +
                        "\" in URL pattern (" + std::string(reason) + ")"};
}

bool is_ascii_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

Result protocol(std::string_view value) {
    if (value.empty()) return std::string();
    // Parsing without an override needs a complete URL around the scheme. The parser lower-cases
    // it, so "HTTP" comes back as "http".
    auto parsed = url::parse(std::string(value) + "://dummy.invalid/");
    if (!parsed) return std::unexpected(failure("protocol", value, parsed.error().name));
    return std::move(parsed->scheme);
}

Result username(std::string_view value) {
    if (value.empty()) return std::string();
    url::Url dummy = dummy_url();
    url::set_username(dummy, value);
    return std::move(dummy.username);
}

Result password(std::string_view value) {
    if (value.empty()) return std::string();
    url::Url dummy = dummy_url();
    url::set_password(dummy, value);
    return std::move(dummy.password);
}

Result hostname(std::string_view value) {
    if (value.empty()) return std::string();
    url::Url dummy = dummy_url();
    auto parsed = url::parse_with_override(value, dummy, url::State::Hostname);
    if (!parsed) return std::unexpected(failure("hostname", value, parsed.error().name));
    return dummy.host ? dummy.host->serialized : std::string();
}

Result ipv6_hostname(std::string_view value) {
    std::string result;
    result.reserve(value.size());
    for (const char c : value) {
        // Checks characters, not structure, so a piece of an address such as "[2001:db8" passes.
        // After this test the lower-casing below can affect just A to F.
        if (!is_ascii_hex_digit(c) && c != '[' && c != ']' && c != ':')
            return std::unexpected(failure("IPv6 hostname", value, "unexpected character"));
        result.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c);
    }
    return result;
}

Result port(std::string_view value, std::optional<std::string_view> protocol_value) {
    if (value.empty()) return std::string();
    url::Url dummy = dummy_url();
    // Only a known scheme drops its default port. Port text in a pattern is compiled
    // without one, so "443" stays "443" rather than taking the dummy URL's https default
    // (which would make {protocol: "http", port: "443"} match port 80).
    dummy.scheme = protocol_value ? std::string(*protocol_value) : std::string();
    // With scheme "https" the parser drops "443" and the result is empty; with "http" it stays
    // "443".
    auto parsed = url::parse_with_override(value, dummy, url::State::Port);
    if (!parsed) return std::unexpected(failure("port", value, parsed.error().name));
    return dummy.port ? std::to_string(*dummy.port) : std::string();
}

Result pathname(std::string_view value) {
    if (value.empty()) return std::string();
    const bool leading_slash = value.front() == '/';
    // The parser would insert a leading "/" and collapse a leading dot segment; a
    // placeholder segment "/-" in front keeps the piece as it is and is cut off after.
    std::string modified = leading_slash ? std::string() : std::string("/-");
    modified += value;
    url::Url dummy = dummy_url();
    // The parser appends segments, and the empty segment from the dummy's own "/" would otherwise
    // come first.
    dummy.path.clear();
    (void)url::parse_with_override(modified, dummy, url::State::PathStart);
    std::string result = dummy.pathname();
    // Cuts off the two characters "/-": "foo" was parsed as "/-foo" and comes back as "foo".
    if (!leading_slash) result = result.size() >= 2 ? result.substr(2) : std::string();
    return result;
}

Result opaque_pathname(std::string_view value) {
    if (value.empty()) return std::string();
    url::Url dummy = dummy_url();
    dummy.has_opaque_path = true;
    // An opaque path is a list of exactly one element, which starts out empty here; pathname()
    // returns that element without adding a slash.
    dummy.path.assign(1, std::string());
    auto parsed = url::parse_with_override(value, dummy, url::State::OpaquePath);
    if (!parsed) return std::unexpected(failure("pathname", value, parsed.error().name));
    return dummy.pathname();
}

Result search(std::string_view value) {
    if (value.empty()) return std::string();
    url::Url dummy = dummy_url();
    // The query state appends to an existing string, so the field must be present before the
    // parser runs. A leading "?" is not stripped here.
    dummy.query = std::string();
    (void)url::parse_with_override(value, dummy, url::State::Query);
    return dummy.query.value_or(std::string());
}

Result hash(std::string_view value) {
    if (value.empty()) return std::string();
    url::Url dummy = dummy_url();
    dummy.fragment = std::string();
    (void)url::parse_with_override(value, dummy, url::State::Fragment);
    return dummy.fragment.value_or(std::string());
}

}  // namespace host::urlpattern::canon
