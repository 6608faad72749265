/*
 * Turns a navigation scope into WebKit content-rule JSON. A rule blocking http(s) documents in the
 * top frame goes first, and each scope entry then appends a rule that cancels it for matching
 * hosts. The order carries the meaning, because ignore-previous-rules only affects rules placed
 * before it, so an empty scope leaves everything blocked.
 */
#include "core/app/content_rules.hpp"

#include <string_view>

#include <nlohmann/json.hpp>

namespace host {
namespace {

// Escapes a host for the content-rule regular expressions.
std::string escape(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (std::string_view(".\\*+?()[]{}|^$/").find(c) != std::string_view::npos)
            out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

nlohmann::json top_frame_rule(const std::string& url_filter, const char* action) {
    return {{"trigger",
             {{"url-filter", url_filter},
              {"resource-type", {"document"}},
              {"load-context", {"top-frame"}}}},
            {"action", {{"type", action}}}};
}

// Serialized http(s) URLs: scheme "://", optional user info, host, optional port, then the path.
constexpr const char* kPrefix = "^https?://([^/@]*@)?";
constexpr const char* kPortAndPath = "(:[0-9]+)?/";

}  // namespace

std::string navigation_content_rules(const NavigationScope& scope) {
    nlohmann::json rules = nlohmann::json::array();
    rules.push_back(top_frame_rule("^https?://", "block"));
    for (const auto& host : scope.exact_hosts)
        rules.push_back(
            top_frame_rule(kPrefix + escape(host) + kPortAndPath, "ignore-previous-rules"));
    // The optional group has to end in a dot, so example.com admits example.com and a.example.com
    // but not badexample.com. Excluding "/", "@" and ":" keeps the match inside the host.
    for (const auto& domain : scope.domains)
        rules.push_back(
            top_frame_rule(std::string(kPrefix) + "([^/@:]*\\.)?" + escape(domain) + kPortAndPath,
                           "ignore-previous-rules"));
    for (const auto& domain : scope.subdomains_of)
        rules.push_back(
            top_frame_rule(std::string(kPrefix) + "[^/@:]+\\." + escape(domain) + kPortAndPath,
                           "ignore-previous-rules"));
    return rules.dump();
}

}  // namespace host
