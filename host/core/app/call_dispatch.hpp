// One call from page script, from the envelope text to the answer: decode, admit, route.
//
// Contract of `dispatch_envelope(target, text, window_label, webview_label, answer_for)`:
//  - `text` is what the host's transport posted: ["<document URL>", "<call text>"]; the
//    window and web-view labels are the host's own knowledge of where it came from;
//  - a document URL that does not parse, or a call that cannot be decoded, is answered with
//    a rejection saying so when the call's id could be read; otherwise nothing can be
//    answered and the result says why (the caller settles its transport reply with it);
//  - the access policy is asked before anything runs; a refusal rejects the call with the
//    policy's text ("Command <name> not allowed by ACL");
//  - an admitted bare name goes to the program's command handler ("Command <name> not
//    found" when it declines); "<facility>.<command>" goes to the facility of that name
//    with the bare command name ("plugin <facility> not found" when the host carries no
//    such facility, "Command <command> not found" when the facility declines);
//  - an exception thrown by a command is caught and rejects the call.
// `answer_for(id)` makes the answer channel for the call with that id. The page is local
// when its URL's scheme is `local_scheme`. Never throws.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/app_handle.hpp"
#include "core/app/facility.hpp"
#include "core/bridge/command_call.hpp"
#include "core/policy/access_policy.hpp"

namespace host {

struct DispatchTarget {
    const policy::AccessPolicy& policy;
    const std::vector<std::shared_ptr<Facility>>& facilities;
    const bridge::CommandHandler& handler;
    std::shared_ptr<AppHandle> app;
    std::string_view local_scheme;
};

using AnswerFactory = std::function<std::shared_ptr<bridge::Answer>(std::uint64_t id)>;

// Fails (with the reason) only when the message could not be tied to a call id.
std::expected<void, std::string> dispatch_envelope(const DispatchTarget& target, std::string_view text,
                                                   std::string_view window_label, std::string_view webview_label,
                                                   const AnswerFactory& answer_for);

}  // namespace host
