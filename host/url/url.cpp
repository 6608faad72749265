// URL records: special schemes and default ports, the URL serializer, the origin and
// the getters of the URL API, and the username/password setters.
#include "url/url.hpp"

#include "url/percent_encode.hpp"

namespace host::url {

// A special scheme need not have a default port: "file" falls through to nullopt just as an
// unknown scheme does. The comparison is exact, so the scheme must already be in lower case and
// without its colon.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

bool is_special_scheme(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
           scheme == "ftp" || scheme == "file";
}

bool Url::is_special() const {
    return is_special_scheme(scheme);
}

// Works from the component fields alone and does not read href, so a caller can change a field and
// then store the result in href.
std::string Url::serialize(bool exclude_fragment) const {
    std::string out = scheme;
    out.push_back(':');
    if (host) {
        out += "//";
        if (includes_credentials()) {
            out += username;
            // The colon depends on the password alone: user "u" without a password gives "u@", an
            // empty user with password "p" gives ":p@".
            if (!password.empty()) {
                out.push_back(':');
                out += password;
            }
            out.push_back('@');
        }
        out += host->serialized;
        if (port) {
            out.push_back(':');
            out += std::to_string(*port);
        }
    } else if (!has_opaque_path && path.size() > 1 && path.front().empty()) {
        // Keeps a path starting with an empty segment from reading as an authority.
        out += "/.";
    }
    out += pathname();
    // Tests presence, not emptiness: an empty query still writes its "?", whereas search() returns
    // "" for it.
    if (query) {
        out.push_back('?');
        out += *query;
    }
    if (!exclude_fragment && fragment) {
        out.push_back('#');
        out += *fragment;
    }
    return out;
}

std::string Url::origin() const {
    if (scheme == "blob") {
        const auto inner = parse(pathname());
        // The recursion goes one level deep, since the inner URL is http or https and takes the
        // branch below.
        if (inner && (inner->scheme == "http" || inner->scheme == "https")) return inner->origin();
        return "null";  // also for "file", whose origin is opaque here
    }
    if (scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
        scheme == "ftp") {
        std::string out = scheme + "://" + (host ? host->serialized : std::string());
        if (port) out += ":" + std::to_string(*port);
        return out;
    }
    return "null";
}

std::string Url::protocol() const {
    return scheme + ":";
}

std::string Url::host_api() const {
    if (!host) return {};
    if (!port) return host->serialized;
    return host->serialized + ":" + std::to_string(*port);
}

std::string Url::hostname() const {
    return host ? host->serialized : std::string();
}

std::string Url::port_api() const {
    return port ? std::to_string(*port) : std::string();
}

std::string Url::pathname() const {
    // In a list each segment brings its own slash: no segments give "", one empty segment gives
    // "/", and {"a", ""} gives "/a/".
    if (has_opaque_path) return path.empty() ? std::string() : path.front();
    std::string out;
    for (const auto& segment : path) {
        out.push_back('/');
        out += segment;
    }
    return out;
}

std::string Url::search() const {
    if (!query || query->empty()) return {};
    return "?" + *query;
}

std::string Url::hash() const {
    if (!fragment || fragment->empty()) return {};
    return "#" + *fragment;
}

void set_username(Url& url, std::string_view value) {
    url.username = percent_encode(value, EncodeSet::Userinfo);
    // href is a stored copy, so it must be rebuilt after the field changes. Encoding comes first
    // because serialize() copies the username as it stands, and a raw "/" would end the authority
    // early.
    url.href = url.serialize();
}

void set_password(Url& url, std::string_view value) {
    url.password = percent_encode(value, EncodeSet::Userinfo);
    url.href = url.serialize();
}

}  // namespace host::url
