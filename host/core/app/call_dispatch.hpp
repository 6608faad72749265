// One call from page script, from what the transport posted to the answer: decode, admit,
// route.
//
// Contract of `dispatch_call(target, page_url, call_text, window_label, webview_label,
// answer_for)`:
//  - `page_url` is the calling document's address as the backend knows it (the head of what
//    the WebKit transport posts, the engine's source of the message on WebView2) and
//    `call_text` the call the transport posted (core/bridge/posted_call.hpp); the window and
//    web-view labels are the host's own knowledge of where it came from;
//  - a document URL that does not parse, a call text over kMaxMessageBytes ("invalid call:
//    call too large: <n> bytes, over the limit of 16 MiB (16777216 bytes)") or a call that
//    cannot be decoded ("invalid call: <reason>") is answered with a rejection saying so
//    when the call's id can be read, from the decoded call or else from the start of the
//    text (bridge::peek_call_id); otherwise nothing can be answered and the result says
//    why (the caller settles its transport reply with it);
//  - the access policy is asked before anything runs; a refusal rejects the call with the
//    policy's text ("Command <name> not allowed by ACL");
//  - an admitted bare name goes to the program's command handler ("Command <name> not
//    found" when it declines); "<facility>.<command>" goes to the facility of that name
//    with the bare command name ("plugin <facility> not found" when the host carries no
//    such facility, "Command <command> not found" when the facility declines);
//  - a call whose arguments nested deeper than kMaxDepth goes to the program's command
//    handler, and to a facility command only when the facility serves such calls
//    (Facility::serves_deep_arguments); otherwise it is rejected with "invalid args for
//    command `<name>`: nested deeper than 128 levels; this command takes its arguments
//    whole, so the deeper part cannot be left out";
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
[[nodiscard]] std::expected<void, std::string> dispatch_call(
    const DispatchTarget& target, std::string_view page_url_text, std::string_view call_text,
    std::string_view window_label, std::string_view webview_label, const AnswerFactory& answer_for);

}  // namespace host
