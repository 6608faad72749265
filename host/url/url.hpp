// URL records and the basic URL parser of the WHATWG URL Standard.
//
// Contract: `parse` runs the Standard's basic URL parser over UTF-8 input, with or
// without a base URL and with no encoding override, and returns the URL record or the
// name of the validation error that made parsing fail. `parse_with_override` is the
// same parser with a state override, as the Standard's API setters and the URL Pattern
// canonicalizers use it. Every record returned carries its serialization in `href`.
// Nothing here touches the platform; all functions are pure and thread-safe.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "url/host.hpp"
#include "url/parse_error.hpp"

namespace host::url {

// The parser's states, named after the Standard's states.
enum class State {
    SchemeStart,
    Scheme,
    NoScheme,
    SpecialRelativeOrAuthority,
    PathOrAuthority,
    Relative,
    RelativeSlash,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    Authority,
    Host,
    Hostname,
    Port,
    File,
    FileSlash,
    FileHost,
    PathStart,
    Path,
    OpaquePath,
    Query,
    Fragment,
};

struct Url {
    std::string scheme;
    std::string username;
    std::string password;
    std::optional<url::Host> host;
    std::optional<std::uint16_t> port;
    // A URL has an opaque path (a single string) or a list of path segments.
    bool has_opaque_path = false;
    std::vector<std::string> path;  // with an opaque path: exactly one element
    std::optional<std::string> query;
    std::optional<std::string> fragment;
    // The URL serializer's output; kept current by the parser.
    std::string href;

    bool is_special() const;
    bool includes_credentials() const { return !username.empty() || !password.empty(); }

    // The URL serializer, optionally excluding the fragment.
    std::string serialize(bool exclude_fragment = false) const;
    // The serialization of this URL's origin ("null" for an opaque origin).
    std::string origin() const;

    // The getters of the Standard's URL API.
    std::string protocol() const;  // scheme + ":"
    std::string host_api() const;  // host[:port], "" without host
    std::string hostname() const;  // serialized host, "" without host
    std::string port_api() const;  // port as text, "" without port
    std::string pathname() const;  // the URL path serializer
    std::string search() const;    // "" or "?" + query (empty query gives "")
    std::string hash() const;      // "" or "#" + fragment (empty fragment gives "")
};

// Default port of a special scheme, or nullopt.
std::optional<std::uint16_t> default_port(std::string_view scheme);
bool is_special_scheme(std::string_view scheme);

// The basic URL parser with no state override.
[[nodiscard]] std::expected<Url, ParseError> parse(std::string_view input,
                                                   const Url* base = nullptr);

// The basic URL parser with `url` and a state override. On success `url` has been
// changed as the Standard says (it may also be left unchanged where the Standard's
// algorithm "returns" early) and its `href` is current; on failure `url` is unchanged.
[[nodiscard]] std::expected<void, ParseError> parse_with_override(std::string_view input, Url& url,
                                                                  State state_override);

// The API's username and password setters (percent-encoded with the userinfo set).
void set_username(Url& url, std::string_view value);
void set_password(Url& url, std::string_view value);

}  // namespace host::url
