// The command access policy: grant table, refusal table, command scopes, facility scopes
// and the own-command manifest flag. Built once (usually from the compiled-in grant files,
// see core/policy/grant_files.hpp) and read-only afterwards, so it can be read from any
// thread without locking.
//
// Contract of `admit`, for one call:
//  1. the calling page is local when `is_local`, else remote with `page_url`;
//  2. the access grants are none when the refusal table lists the command, else the
//     command's grants (in table order) whose context matches the page (Local: local
//     page; Remote: remote page whose URL matches the grant's pattern) and whose web-view
//     patterns match the web-view label or whose window patterns match the window label;
//  3. an own command (bare name) called from a local page is admitted with those grants,
//     even none, while the own-command manifest flag is false;
//  4. otherwise the call is admitted when step 2 kept at least one grant, and refused with
//     "Command <name> not allowed by ACL" when it kept none.
// A default-constructed policy has empty tables: it refuses every call except own
// commands from local pages.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/policy/command_grant.hpp"
#include "core/policy/facility_scope.hpp"
#include "url/url.hpp"

namespace host::policy {

// Command name (bare for own commands, "<facility>.<command>" otherwise) → grants.
using GrantTable = std::map<std::string, std::vector<CommandGrant>, std::less<>>;
// Scope reference → scope data of a command.
using CommandScopeTable = std::map<std::uint64_t, nlohmann::json>;
// Facility name → its scope.
using FacilityScopeTable = std::map<std::string, FacilityScope, std::less<>>;

// One grant file as compiled into the program: its file name (for error messages and
// ordering) and its JSON text. The format is described in core/policy/grant_files.hpp.
struct GrantFile {
    std::string_view name;
    std::string_view text;
};

struct Admission {
    std::vector<CommandGrant> grants;  // the access grants, possibly empty for own commands
};

struct Refusal {
    std::string message;  // "Command <name> not allowed by ACL"
};

class AccessPolicy {
  public:
    AccessPolicy() = default;
    AccessPolicy(GrantTable grants, GrantTable refused, CommandScopeTable command_scopes,
                 FacilityScopeTable facility_scopes, bool own_command_manifest);

    // Builds the policy from grant files. `hosted_host` is the host of the hosted origin;
    // grants written for the hosted origin get the pattern "https://" + hosted_host,
    // compiled as a grant pattern. Fails with a message naming the file and the place.
    [[nodiscard]] static std::expected<AccessPolicy, std::string> from_json(
        std::span<const GrantFile> files, std::string_view hosted_host);

    [[nodiscard]] std::expected<Admission, Refusal> admit(std::string_view command,
                                                          std::string_view window_label,
                                                          std::string_view webview_label,
                                                          const url::Url& page_url,
                                                          bool is_local) const;

    // The opener facility's URL scope. Without an `opener` scope nothing may be opened.
    // Error: "Not allowed to open url <url>".
    [[nodiscard]] std::expected<void, std::string> allows_open(
        std::string_view url, std::optional<std::string_view> application) const;

    const GrantTable& grants() const { return grants_; }
    const GrantTable& refused() const { return refused_; }
    const CommandScopeTable& command_scopes() const { return command_scopes_; }
    const FacilityScopeTable& facility_scopes() const { return facility_scopes_; }
    bool own_command_manifest() const { return own_command_manifest_; }

  private:
    GrantTable grants_;
    GrantTable refused_;
    CommandScopeTable command_scopes_;
    FacilityScopeTable facility_scopes_;
    bool own_command_manifest_ = false;
};

// "Command <name> not allowed by ACL".
std::string not_allowed_message(std::string_view command);

}  // namespace host::policy
