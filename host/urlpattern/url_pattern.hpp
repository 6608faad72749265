// URL patterns of the URL Pattern Standard, compiled from the constructor string form or
// from per-component texts, and matched against URLs.
//
// Contract: `UrlPattern::compile` follows the Standard's constructor string parser and
// component compilation. Supported: fixed text, the full wildcard `*`, named groups
// `:name` with the modifiers `?`, `+`, `*`, and `{...}` groups with prefix and suffix
// text. Anything else (custom regular-expression groups, for example) fails to compile
// with a clear error (`CompileError::unsupported`) instead of matching differently.
// `compile_grant` applies the completions used for grant patterns: a missing or empty
// path, or "/", becomes "*"; a missing or empty query and fragment become "*"; a missing
// port becomes "" when a host is given (so only the scheme's default port matches).
// `matches` expects a URL record produced by the URL parser. Matching never fails: input
// that does not parse or canonicalize simply does not match. Compiled patterns are
// immutable and safe to share between threads.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "url/url.hpp"
#include "urlpattern/compile_error.hpp"
#include "urlpattern/pattern_init.hpp"

namespace host::urlpattern {

struct PatternOptions {
    // Compare pathname, search and hash case-insensitively.
    bool ignore_case = false;
};

struct ComponentResult {
    std::string input;
    // Group name and value, in the order the groups appear; nullopt for a group that did
    // not take part in the match.
    std::vector<std::pair<std::string, std::optional<std::string>>> groups;
};

// What exec() was given: a URL string (and its base), or component texts.
using MatchInput = std::variant<std::string, UrlPatternInit>;

struct MatchResult {
    std::vector<MatchInput> inputs;
    ComponentResult protocol;
    ComponentResult username;
    ComponentResult password;
    ComponentResult hostname;
    ComponentResult port;
    ComponentResult pathname;
    ComponentResult search;
    ComponentResult hash;
};

class UrlPattern {
  public:
    // From the constructor string form; a relative pattern needs `base_url`.
    [[nodiscard]] static std::expected<UrlPattern, CompileError> compile(
        std::string_view pattern, std::optional<std::string_view> base_url = std::nullopt,
        PatternOptions options = {});
    // From component texts; absent components match anything unless `base_url` supplies them.
    [[nodiscard]] static std::expected<UrlPattern, CompileError> compile(
        const UrlPatternInit& init, PatternOptions options = {});
    [[nodiscard]] static std::expected<UrlPattern, CompileError> compile_grant(
        std::string_view pattern);

    // Whether the parsed URL matches every component.
    bool matches(const url::Url& url) const;

    std::optional<MatchResult> exec(const url::Url& url) const;
    // A URL string, resolved against `base_url` when given; no match if either fails to parse.
    std::optional<MatchResult> exec(std::string_view url,
                                    std::optional<std::string_view> base_url = std::nullopt) const;
    // Component texts (with their own optional base URL); no match if they do not canonicalize.
    std::optional<MatchResult> exec(const UrlPatternInit& input) const;
    // As the Standard's exec() with any argument combination: a separate base URL next to
    // component texts is an error.
    [[nodiscard]] std::expected<std::optional<MatchResult>, CompileError> exec_input(
        const MatchInput& input, std::optional<std::string_view> base_url) const;

    bool test(std::string_view url, std::optional<std::string_view> base_url = std::nullopt) const {
        return exec(url, base_url).has_value();
    }
    bool test(const UrlPatternInit& input) const { return exec(input).has_value(); }

    // The normalized pattern text of each component.
    const std::string& protocol() const;
    const std::string& username() const;
    const std::string& password() const;
    const std::string& hostname() const;
    const std::string& port() const;
    const std::string& pathname() const;
    const std::string& search() const;
    const std::string& hash() const;

  private:
    struct Impl;
    explicit UrlPattern(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
    std::shared_ptr<const Impl> impl_;
};

}  // namespace host::urlpattern
