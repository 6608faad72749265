/*
 * Decides whether a page may run a command and whether a URL may be opened. `admit` gathers the
 * grants that fit the page and its labels, then lets the call through if any were found or if it
 * is an own command exempt from grants. Opening is decided by the scope stored under "opener".
 * Both only read the tables, and a refusal is returned as a value carrying its message.
 */
#include "core/policy/access_policy.hpp"

#include <algorithm>
#include <utility>

#include "core/policy/command_name.hpp"
#include "core/policy/wildcard.hpp"
#include "urlpattern/url_pattern.hpp"

namespace host::policy {

namespace {

// An empty pattern list matches no label, so such a grant must match through its other list.
bool any_label_matches(const std::vector<std::string>& patterns, std::string_view label) {
    return std::ranges::any_of(patterns,
                               [&](const std::string& p) { return wildcard_match(p, label); });
}

// Local and Remote exclude each other: a Remote grant never covers a local page, even if its
// pattern would match the URL.
bool context_matches(const GrantContext& context, const url::Url& page_url, bool is_local) {
    switch (context.kind) {
        case GrantContextKind::Local:
            return is_local;
        case GrantContextKind::Remote:
            // A Remote grant without a compiled pattern covers nothing.
            return !is_local && context.pattern != nullptr && context.pattern->matches(page_url);
    }
    // Reached only with a kind outside the enum; it then covers nothing.
    return false;
}

}  // namespace

AccessPolicy::AccessPolicy(GrantTable grants, GrantTable refused, CommandScopeTable command_scopes,
                           FacilityScopeTable facility_scopes, bool own_command_manifest)
    : grants_(std::move(grants)),
      refused_(std::move(refused)),
      command_scopes_(std::move(command_scopes)),
      facility_scopes_(std::move(facility_scopes)),
      own_command_manifest_(own_command_manifest) {}

std::expected<Admission, Refusal> AccessPolicy::admit(std::string_view command,
                                                      std::string_view window_label,
                                                      std::string_view webview_label,
                                                      const url::Url& page_url,
                                                      bool is_local) const {
    Admission admission;
    // Being listed is enough: the contexts and labels stored in the refusal table are not
    // consulted.
    if (!refused_.contains(command)) {
        if (const auto it = grants_.find(command); it != grants_.end()) {
            for (const CommandGrant& grant : it->second) {
                if (!context_matches(grant.context, page_url, is_local)) continue;
                if (any_label_matches(grant.webviews, webview_label) ||
                    any_label_matches(grant.windows, window_label)) {
                    // Grants are copied, so the admission stays valid independently of the policy.
                    // One fitting label suffices, web view or window.
                    admission.grants.push_back(grant);
                }
            }
        }
    }
    const bool own_command = !split_command_name(command).qualified;
    // This comes before the test for empty grants, so an own command passes here even when the
    // refusal table lists it. "window.title" is qualified and always needs a grant.
    if (own_command && is_local && !own_command_manifest_) return admission;
    if (!admission.grants.empty()) return admission;
    return std::unexpected(Refusal{not_allowed_message(command)});
}

std::expected<void, std::string> AccessPolicy::allows_open(
    std::string_view url, std::optional<std::string_view> application) const {
    // A missing scope and a URL outside the scope give the same error.
    const auto it = facility_scopes_.find("opener");
    if (it != facility_scopes_.end() && it->second.allows_open(url, application)) return {};
    return std::unexpected(open_refused_message(url));
}

std::string not_allowed_message(std::string_view command) {
    std::string out = "Command ";
    out.append(command).append(" not allowed by ACL");
    return out;
}

}  // namespace host::policy
