/*
 * Compiles one component's pattern text: it is parsed into parts, a matcher is built from them,
 * and the normalized pattern text is regenerated from the same parts. A failure in parsing or
 * building is passed on unchanged. The special-scheme test simply runs a compiled matcher over a
 * fixed list of schemes.
 */
#include "urlpattern/component.hpp"

namespace host::urlpattern {

std::expected<Component, CompileError> compile_component(std::string_view input,
                                                         const EncodingCallback& encode,
                                                         const ComponentOptions& options) {
    auto parts = parse_pattern_string(input, options, encode);
    if (!parts) return std::unexpected(parts.error());
    auto matcher = ComponentMatcher::build(*parts, options);
    if (!matcher) return std::unexpected(matcher.error());
    Component component{generate_pattern_string(*parts, options), std::move(*matcher), {}};
    for (const Part& part : *parts) {
        // ComponentMatcher::build numbers the same parts as groups in the same order, so name i
        // belongs to captured group i.
        if (part.type != PartType::FixedText) component.group_names.push_back(part.name);
    }
    return component;
}

bool matches_special_scheme(const Component& protocol) {
    static constexpr std::string_view kSpecialSchemes[] = {"ftp",   "file", "http",
                                                           "https", "ws",   "wss"};
    for (const std::string_view scheme : kSpecialSchemes) {
        if (protocol.matcher.match(scheme, nullptr)) return true;
    }
    return false;
}

}  // namespace host::urlpattern
