/*
 * Builds one set of component texts from three layers: the start values, then parts inherited from
 * a base URL, then the values given explicitly, each layer overwriting the one before. The kind
 * decides the treatment: for patterns, given values are kept as written and inherited ones are
 * escaped, while otherwise given values are canonicalized and may fail. The protocol is settled
 * before the port and pathname because both depend on it.
 */
#include "urlpattern/pattern_init.hpp"

#include "url/url.hpp"
#include "urlpattern/canonicalize.hpp"
#include "urlpattern/pattern_parser.hpp"

namespace host::urlpattern {

namespace {

// Text from a base URL is literal, so in a pattern its special characters must be escaped or they
// would act as wildcards or groups.
std::string process_base_string(std::string_view input, InitKind kind) {
    if (kind != InitKind::Pattern) return std::string(input);
    return escape_pattern_string(input);
}

// In a pattern, an escaped slash or a group that opens with a slash also counts as absolute. Empty
// input is relative.
bool is_absolute_pathname(std::string_view input, InitKind kind) {
    if (input.empty()) return false;
    if (input[0] == '/') return true;
    if (kind == InitKind::Url) return false;
    if (input.size() < 2) return false;
    if (input[0] == '\\' && input[1] == '/') return true;
    if (input[0] == '{' && input[1] == '/') return true;
    return false;
}

}  // namespace

std::expected<UrlPatternInit, CompileError> process_init(const UrlPatternInit& init, InitKind kind,
                                                         const UrlPatternInit& start) {
    UrlPatternInit result = start;
    // The base is used up here, so the result never carries one, even if `start` did.
    result.base_url.reset();
    const bool pattern = kind == InitKind::Pattern;

    std::optional<url::Url> base;
    if (init.base_url) {
        auto parsed = url::parse(*init.base_url);
        if (!parsed) {
            return std::unexpected(CompileError{"invalid base URL \"" + *init.base_url + "\" (" +
                                                std::string(parsed.error().name) + ")"});
        }
        base = std::move(*parsed);
        const url::Url& b = *base;
        if (!init.protocol) result.protocol = process_base_string(b.scheme, kind);
        // Patterns don't inherit credentials, so a base with a username doesn't narrow what the
        // pattern accepts.
        if (!pattern && !init.protocol && !init.hostname && !init.port && !init.username)
            result.username = process_base_string(b.username, kind);
        if (!pattern && !init.protocol && !init.hostname && !init.port && !init.username &&
            !init.password)
            result.password = process_base_string(b.password, kind);
        if (!init.protocol && !init.hostname) {
            result.hostname =
                process_base_string(b.host ? b.host->serialized : std::string(), kind);
        }
        // Digits need no escaping. A base without an explicit port gives "", which is a set value,
        // not an absent one.
        if (!init.protocol && !init.hostname && !init.port)
            result.port = b.port ? std::to_string(*b.port) : std::string();
        if (!init.protocol && !init.hostname && !init.port && !init.pathname)
            result.pathname = process_base_string(b.pathname(), kind);
        if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search)
            result.search = process_base_string(b.query.value_or(std::string()), kind);
        if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search &&
            !init.hash)
            result.hash = process_base_string(b.fragment.value_or(std::string()), kind);
    }

    if (init.protocol) {
        std::string_view value = *init.protocol;
        // One trailing ":" is accepted, so "https:" and "https" give the same result.
        if (!value.empty() && value.back() == ':') value.remove_suffix(1);
        if (pattern) {
            result.protocol = std::string(value);
        } else {
            auto c = canon::protocol(value);
            if (!c) return std::unexpected(c.error());
            result.protocol = std::move(*c);
        }
    }
    if (init.username) {
        if (pattern) {
            result.username = *init.username;
        } else {
            auto c = canon::username(*init.username);
            if (!c) return std::unexpected(c.error());
            result.username = std::move(*c);
        }
    }
    if (init.password) {
        if (pattern) {
            result.password = *init.password;
        } else {
            auto c = canon::password(*init.password);
            if (!c) return std::unexpected(c.error());
            result.password = std::move(*c);
        }
    }
    if (init.hostname) {
        if (pattern) {
            result.hostname = *init.hostname;
        } else {
            auto c = canon::hostname(*init.hostname);
            if (!c) return std::unexpected(c.error());
            result.hostname = std::move(*c);
        }
    }
    // Read after the protocol block so that it reflects a given, inherited or starting protocol,
    // whichever won.
    const std::string result_protocol = result.protocol.value_or(std::string());
    if (init.port) {
        if (pattern) {
            result.port = *init.port;
        } else {
            auto c = canon::port(*init.port, result_protocol);
            if (!c) return std::unexpected(c.error());
            result.port = std::move(*c);
        }
    }
    if (init.pathname) {
        std::string pathname = *init.pathname;
        // A relative pathname replaces what follows the last slash of the base path: "z" against
        // "/x/y" becomes "/x/z", and an empty one becomes "/x/". Only the base part is escaped, so
        // the given part keeps its pattern syntax. An opaque base path has no segments to resolve
        // against.
        if (base && !base->has_opaque_path && !is_absolute_pathname(pathname, kind)) {
            const std::string base_path = process_base_string(base->pathname(), kind);
            const auto slash = base_path.rfind('/');
            if (slash != std::string::npos) pathname = base_path.substr(0, slash + 1) + pathname;
        }
        if (pattern) {
            result.pathname = std::move(pathname);
        } else {
            // With no protocol known, the pathname is treated as that of a special scheme.
            auto c = (result_protocol.empty() || url::is_special_scheme(result_protocol))
                         ? canon::pathname(pathname)
                         : canon::opaque_pathname(pathname);
            if (!c) return std::unexpected(c.error());
            result.pathname = std::move(*c);
        }
    }
    if (init.search) {
        std::string_view value = *init.search;
        if (!value.empty() && value.front() == '?') value.remove_prefix(1);
        if (pattern) {
            result.search = std::string(value);
        } else {
            auto c = canon::search(value);
            if (!c) return std::unexpected(c.error());
            result.search = std::move(*c);
        }
    }
    if (init.hash) {
        std::string_view value = *init.hash;
        if (!value.empty() && value.front() == '#') value.remove_prefix(1);
        if (pattern) {
            result.hash = std::string(value);
        } else {
            auto c = canon::hash(value);
            if (!c) return std::unexpected(c.error());
            result.hash = std::move(*c);
        }
    }
    // Components neither given nor inherited still hold their values from `start`.
    return result;
}

}  // namespace host::urlpattern
