/*
 * Turns URL patterns into eight compiled component matchers and runs URLs or component texts
 * against them. The compile functions bring their input to a UrlPatternInit and give it to
 * Impl::create, which normalizes it, fills the gaps with "*" and compiles the components in an
 * order that matters for the pathname. The exec functions reduce their input to eight strings and
 * give them to Impl::match, which also gathers the group values, while matches asks the same
 * matchers directly and builds no result. Copies of a UrlPattern share one constant Impl.
 */
#include "urlpattern/url_pattern.hpp"

#include <array>

#include "urlpattern/canonicalize.hpp"
#include "urlpattern/component.hpp"
#include "urlpattern/constructor_string_parser.hpp"
#include "urlpattern/unicode.hpp"

namespace host::urlpattern {

namespace {

// Position of a component in every array here. The order is repeated by hand in kComponentNames,
// in fields() and in the result table of Impl::match, so a change must be made in all of them.
enum Index : std::size_t {
    kProtocol,
    kUsername,
    kPassword,
    kHostname,
    kPort,
    kPathname,
    kSearch,
    kHash,
    kCount
};

constexpr std::array<std::string_view, kCount> kComponentNames = {
    "protocol", "username", "password", "hostname", "port", "pathname", "search", "hash"};

using Values = std::array<std::string, kCount>;

// The pointers lead into `init` and hold only while it lives. base_url is not among them, so loops
// over the fields leave it out.
std::array<std::optional<std::string>*, kCount> fields(UrlPatternInit& init) {
    return {&init.protocol, &init.username, &init.password, &init.hostname,
            &init.port,     &init.pathname, &init.search,   &init.hash};
}

// Works on its own copy. An absent field stays absent and does not become empty, because later
// steps treat the two differently: create() turns only absent ones into "*".
UrlPatternInit to_scalar_values(UrlPatternInit init) {
    for (std::optional<std::string>* f : fields(init)) {
        if (*f) **f = unicode::to_scalar_values(**f);
    }
    if (init.base_url) *init.base_url = unicode::to_scalar_values(*init.base_url);
    return init;
}

// Looks only at the opening characters: "[::1]", "{[::1]}" and a backslash followed by "[" count
// as IPv6, "a[" does not. The size check makes reading input[1] valid, and so a lone "[" gives
// false.
bool hostname_is_ipv6(std::string_view input) {
    if (input.size() < 2) return false;
    if (input[0] == '[') return true;
    if (input[0] == '{' && input[1] == '[') return true;
    if (input[0] == '\\' && input[1] == '[') return true;
    return false;
}

// Puts the component's name in front, as in "port component: ...", and leaves the rest of the
// error as it was.
CompileError in_component(std::size_t index, CompileError error) {
    error.message = std::string(kComponentNames[index]) + " component: " + error.message;
    return error;
}

// Parts the URL lacks become empty strings, so a URL without a query and one with an empty query
// look the same to the pattern.
Values values_of(const url::Url& url) {
    Values v;
    v[kProtocol] = url.scheme;
    v[kUsername] = url.username;
    v[kPassword] = url.password;
    v[kHostname] = url.host ? url.host->serialized : std::string();
    v[kPort] = url.port ? std::to_string(*url.port) : std::string();
    v[kPathname] = url.pathname();
    v[kSearch] = url.query.value_or(std::string());
    v[kHash] = url.fragment.value_or(std::string());
    return v;
}

}  // namespace

struct UrlPattern::Impl {
    std::array<Component, kCount> components;

    [[nodiscard]] static std::expected<std::shared_ptr<const Impl>, CompileError> create(
        const UrlPatternInit& init, PatternOptions options);

    std::optional<MatchResult> match(const Values& values, std::vector<MatchInput> inputs) const;
};

// Any failure returns early and drops the partly filled Impl, so a caller gets either all eight
// components or an error.
std::expected<std::shared_ptr<const UrlPattern::Impl>, CompileError> UrlPattern::Impl::create(
    const UrlPatternInit& init, PatternOptions options) {
    auto processed = process_init(init, InitKind::Pattern, UrlPatternInit{});
    if (!processed) return std::unexpected(processed.error());
    UrlPatternInit& p = *processed;
    // From here on each of the eight fields holds a value, which the plain dereferences below rely
    // on.
    for (std::optional<std::string>* f : fields(p)) {
        if (!*f) f->emplace("*");
    }
    // A parsed URL leaves out its scheme's default port, so protocol "https" with port "443" must
    // become port "" to match it. The protocol is compared as text here, before it is compiled.
    if (url::is_special_scheme(*p.protocol)) {
        const auto default_port = url::default_port(*p.protocol);
        if (default_port && *p.port == std::to_string(*default_port)) p.port = std::string();
    }

    // `text` points into `p`, which therefore has to stay in place until the last plan is
    // compiled.
    struct ComponentPlan {
        std::size_t index;
        const std::string* text;
        EncodingCallback encode;
        ComponentOptions options;
    };
    // Used for search, hash and an opaque pathname. The components from protocol to port take
    // fixed options, so ignore_case does not reach them.
    ComponentOptions compile_options = kDefaultOptions;
    compile_options.ignore_case = options.ignore_case;

    auto impl = std::make_shared<Impl>();
    auto compile_one = [&](const ComponentPlan& plan) -> std::expected<void, CompileError> {
        auto component = compile_component(*plan.text, plan.encode, plan.options);
        if (!component) return std::unexpected(in_component(plan.index, component.error()));
        impl->components[plan.index] = std::move(*component);
        return {};
    };

    // These five do not depend on one another, but the protocol has to be compiled before the
    // pathname plan is settled below.
    const ComponentPlan first[] = {
        {kProtocol, &*p.protocol, [](std::string_view v) { return canon::protocol(v); },
         kDefaultOptions},
        {kUsername, &*p.username, [](std::string_view v) { return canon::username(v); },
         kDefaultOptions},
        {kPassword, &*p.password, [](std::string_view v) { return canon::password(v); },
         kDefaultOptions},
        {kHostname, &*p.hostname,
         hostname_is_ipv6(*p.hostname)
             ? EncodingCallback([](std::string_view v) { return canon::ipv6_hostname(v); })
             : EncodingCallback([](std::string_view v) { return canon::hostname(v); }),
         kHostnameOptions},
        {kPort, &*p.port, [](std::string_view v) { return canon::port(v); }, kDefaultOptions},
    };
    for (const ComponentPlan& plan : first) {
        if (auto r = compile_one(plan); !r) return std::unexpected(r.error());
    }

    // Begins as an opaque path, the form for URLs such as "data:" ones, which have no path
    // segments.
    ComponentPlan path_plan{kPathname, &*p.pathname,
                            [](std::string_view v) { return canon::opaque_pathname(v); },
                            compile_options};
    // The compiled protocol decides this, not its text, since a protocol pattern may cover several
    // schemes.
    if (matches_special_scheme(impl->components[kProtocol])) {
        path_plan.encode = [](std::string_view v) { return canon::pathname(v); };
        path_plan.options = kPathnameOptions;
        // The line above replaced the whole option set, so the caller's choice has to be put in
        // again.
        path_plan.options.ignore_case = options.ignore_case;
    }
    const ComponentPlan rest[] = {
        path_plan,
        {kSearch, &*p.search, [](std::string_view v) { return canon::search(v); }, compile_options},
        {kHash, &*p.hash, [](std::string_view v) { return canon::hash(v); }, compile_options},
    };
    for (const ComponentPlan& plan : rest) {
        if (auto r = compile_one(plan); !r) return std::unexpected(r.error());
    }
    return std::shared_ptr<const Impl>(std::move(impl));
}

// All eight components must match; the first that does not ends the call before any result is
// built.
std::optional<MatchResult> UrlPattern::Impl::match(const Values& values,
                                                   std::vector<MatchInput> inputs) const {
    std::array<std::vector<std::optional<std::string>>, kCount> groups;
    for (std::size_t i = 0; i < kCount; ++i) {
        if (!components[i].matcher.match(values[i], &groups[i])) return std::nullopt;
    }
    MatchResult result;
    result.inputs = std::move(inputs);
    // Listed in Index order, so that out[i], values[i] and components[i] speak of the same
    // component.
    ComponentResult* out[kCount] = {&result.protocol, &result.username, &result.password,
                                    &result.hostname, &result.port,     &result.pathname,
                                    &result.search,   &result.hash};
    for (std::size_t i = 0; i < kCount; ++i) {
        out[i]->input = values[i];
        const auto& names = components[i].group_names;
        // The compiled names set the number of entries: with two names and one reported value, the
        // second group is listed as nullopt.
        for (std::size_t g = 0; g < names.size(); ++g) {
            out[i]->groups.emplace_back(names[g],
                                        g < groups[i].size() ? groups[i][g] : std::nullopt);
        }
    }
    return result;
}

std::expected<UrlPattern, CompileError> UrlPattern::compile(
    std::string_view pattern, std::optional<std::string_view> base_url, PatternOptions options) {
    const std::string text = unicode::to_scalar_values(pattern);
    auto init = parse_constructor_string(text);
    if (!init) return std::unexpected(init.error());
    // A pattern without a scheme can only be completed from a base. The init overload has no such
    // check, and there a missing protocol ends up as "*".
    if (!base_url && !init->protocol) {
        return std::unexpected(
            CompileError{"the URL pattern \"" + text +
                         "\" is relative (it has no scheme) and no base URL was given"});
    }
    // The base is only stored here; process_init, called from create(), takes it from the init.
    if (base_url) init->base_url = unicode::to_scalar_values(*base_url);
    auto impl = Impl::create(*init, options);
    if (!impl) return std::unexpected(impl.error());
    return UrlPattern(std::move(*impl));
}

std::expected<UrlPattern, CompileError> UrlPattern::compile(const UrlPatternInit& init,
                                                            PatternOptions options) {
    auto impl = Impl::create(to_scalar_values(init), options);
    if (!impl) return std::unexpected(impl.error());
    return UrlPattern(std::move(*impl));
}

// Takes no base URL, so the scheme has to be in the pattern itself. The completions must be done
// before Impl::create, which would fill an absent port with "*".
std::expected<UrlPattern, CompileError> UrlPattern::compile_grant(std::string_view pattern) {
    const std::string text = unicode::to_scalar_values(pattern);
    auto init = parse_constructor_string(text);
    if (!init) return std::unexpected(init.error());
    if (!init->protocol) {
        return std::unexpected(CompileError{"the grant pattern \"" + text +
                                            "\" must be an absolute URL pattern with a scheme"});
    }
    // emplace() rather than assignment from a literal: g++ 12 warns wrongly (-Wrestrict)
    // about the inlined assignment at -O2 and above.
    if (!init->pathname || init->pathname->empty() || *init->pathname == "/")
        init->pathname.emplace("*");
    // An empty query or fragment would otherwise match only URLs that have none.
    if (!init->search || init->search->empty()) init->search.emplace("*");
    if (!init->hash || init->hash->empty()) init->hash.emplace("*");
    // Left absent, the port would become "*" in create() and admit every port of the host.
    if (init->hostname && !init->port) init->port.emplace();
    auto impl = Impl::create(*init, PatternOptions{});
    if (!impl) return std::unexpected(impl.error());
    return UrlPattern(std::move(*impl));
}

bool UrlPattern::matches(const url::Url& url) const {
    const auto& c = impl_->components;
    // The value is passed as a function so that it is built only when needed: a component that
    // matches anything skips it, and the && chain below stops at the first mismatch. The null
    // argument means that no groups are collected. The values must stay the same as those of
    // values_of(), or matches() and exec() would disagree.
    auto ok = [&](std::size_t index, auto&& value) {
        return c[index].matcher.matches_any_line() || c[index].matcher.match(value(), nullptr);
    };
    return ok(kProtocol, [&] { return std::string_view(url.scheme); }) &&
           ok(kHostname,
              [&] {
                  return url.host ? std::string_view(url.host->serialized) : std::string_view();
              }) &&
           ok(kPort, [&] { return url.port ? std::to_string(*url.port) : std::string(); }) &&
           ok(kUsername, [&] { return std::string_view(url.username); }) &&
           ok(kPassword, [&] { return std::string_view(url.password); }) &&
           ok(kPathname, [&] { return url.pathname(); }) &&
           ok(kSearch,
              [&] { return url.query ? std::string_view(*url.query) : std::string_view(); }) &&
           ok(kHash,
              [&] { return url.fragment ? std::string_view(*url.fragment) : std::string_view(); });
}

std::optional<MatchResult> UrlPattern::exec(const url::Url& url) const {
    // The recorded input is the URL's serialization, as the text it was parsed from is not at
    // hand.
    return impl_->match(values_of(url), {MatchInput(url.href)});
}

std::optional<MatchResult> UrlPattern::exec(std::string_view url_text,
                                            std::optional<std::string_view> base_url) const {
    const std::string text = unicode::to_scalar_values(url_text);
    std::vector<MatchInput> inputs{MatchInput(text)};
    std::optional<url::Url> base;
    if (base_url) {
        std::string base_text = unicode::to_scalar_values(*base_url);
        auto parsed = url::parse(base_text);
        // A base that does not parse means no match, even if the URL text is absolute and could do
        // without it.
        if (!parsed) return std::nullopt;
        base = std::move(*parsed);
        inputs.emplace_back(std::move(base_text));
    }
    auto parsed = url::parse(text, base ? &*base : nullptr);
    if (!parsed) return std::nullopt;
    return impl_->match(values_of(*parsed), std::move(inputs));
}

std::optional<MatchResult> UrlPattern::exec(const UrlPatternInit& input) const {
    const UrlPatternInit clean = to_scalar_values(input);
    UrlPatternInit start;
    // Components the input leaves out count as empty here, whereas in a pattern they count as "*".
    // An input with only a pathname thus fails against a pattern whose hostname requires some
    // text.
    for (std::optional<std::string>* f : fields(start)) *f = std::string();
    auto applied = process_init(clean, InitKind::Url, start);
    if (!applied) return std::nullopt;
    Values values;
    auto applied_fields = fields(*applied);
    for (std::size_t i = 0; i < kCount; ++i) values[i] = applied_fields[i]->value_or(std::string());
    // The result records the input as the caller gave it, not the cleaned copy used for matching.
    return impl_->match(values, {MatchInput(input)});
}

// The outer error is kept for the wrong combination of arguments; an input that does not parse or
// match comes back as a successful, empty optional.
std::expected<std::optional<MatchResult>, CompileError> UrlPattern::exec_input(
    const MatchInput& input, std::optional<std::string_view> base_url) const {
    if (const auto* init = std::get_if<UrlPatternInit>(&input)) {
        if (base_url) {
            return std::unexpected(CompileError{
                "a base URL cannot be given separately when matching component texts"});
        }
        return exec(*init);
    }
    return exec(std::get<std::string>(input), base_url);
}

// This and the accessors below return references into the shared Impl, valid as long as some copy
// of the pattern exists.
const std::string& UrlPattern::protocol() const {
    return impl_->components[kProtocol].pattern_string;
}
const std::string& UrlPattern::username() const {
    return impl_->components[kUsername].pattern_string;
}
const std::string& UrlPattern::password() const {
    return impl_->components[kPassword].pattern_string;
}
const std::string& UrlPattern::hostname() const {
    return impl_->components[kHostname].pattern_string;
}
const std::string& UrlPattern::port() const {
    return impl_->components[kPort].pattern_string;
}
const std::string& UrlPattern::pathname() const {
    return impl_->components[kPathname].pattern_string;
}
const std::string& UrlPattern::search() const {
    return impl_->components[kSearch].pattern_string;
}
const std::string& UrlPattern::hash() const {
    return impl_->components[kHash].pattern_string;
}

}  // namespace host::urlpattern
