/*
 * Carries one posted call from raw text to its answer. `dispatch_call` decodes it, opens the
 * answer channel as soon as the id is known and turns later exceptions into rejections; `run_call`
 * asks the policy and picks the handler or facility. Both reject through the same shared Answer,
 * which also travels inside the CommandCall so that a command can settle it. Only a failure
 * without a usable id goes back to the caller as an error.
 */
#include "core/app/call_dispatch.hpp"

#include <exception>
#include <utility>

#include "core/bridge/deep_value.hpp"
#include "core/bridge/invoke_message.hpp"
#include "core/policy/command_name.hpp"

namespace host {
namespace {

std::string plugin_not_found(std::string_view facility) {
    std::string out = "plugin ";
    out.append(facility).append(" not found");
    return out;
}

// Also the answer when the command handler or a facility declines a call.
std::string command_not_found(std::string_view command) {
    std::string out = "Command ";
    out.append(command).append(" not found");
    return out;
}

std::string deep_arguments_refused(std::string_view command) {
    std::string out = "invalid args for command `";
    out.append(command)
        .append("`: ")
        .append(bridge::kDeepValueReason)
        .append("; this command takes its arguments whole, so the deeper part cannot be left out");
    return out;
}

void run_call(const DispatchTarget& target, bridge::InvokeMessage message, bridge::Caller caller,
              const std::shared_ptr<bridge::Answer>& answer) {
    // Asks about the full name, before any facility part is split off, and while `caller` is still
    // intact; it is moved into the call below.
    auto admitted = target.policy.admit(message.command, caller.window_label, caller.webview_label,
                                        caller.page_url, caller.local);
    if (!admitted) return answer->reject(std::move(admitted.error().message));

    const policy::CommandName name = policy::split_command_name(message.command);
    const bool deep = message.deep_values;
    // Only the arguments are moved out of `message`. Its command has to stay, since the refusal of
    // deep arguments below still quotes the full name.
    bridge::CommandCall call{std::string(name.command),   std::move(message.args),
                             std::move(caller),           target.app,
                             std::move(admitted->grants), answer};
    if (!name.qualified) {
        // A handler that was never set counts as one that declines. Deep arguments are not checked
        // on this path, so the program's handler has to cope with them itself.
        if (!target.handler || !target.handler(call))
            answer->reject(command_not_found(name.command));
        return;
    }
    for (const auto& facility : target.facilities) {
        if (facility && facility->name() == name.facility) {
            // Tested before `dispatch`, so the facility never sees arguments it cannot take whole.
            // The first facility with a matching name settles the call; no later one is tried.
            if (deep && !facility->serves_deep_arguments(name.command)) {
                return answer->reject(deep_arguments_refused(message.command));
            }
            if (!facility->dispatch(call)) answer->reject(command_not_found(name.command));
            return;
        }
    }
    answer->reject(plugin_not_found(name.facility));
}

}  // namespace

std::expected<void, std::string> dispatch_call(const DispatchTarget& target,
                                               std::string_view page_url_text,
                                               std::string_view call_text,
                                               std::string_view window_label,
                                               std::string_view webview_label,
                                               const AnswerFactory& answer_for) {
    // Both are declared outside the `try` so that the catch blocks can see how far the call got: a
    // null `answer` means there is no channel to reject through.
    std::shared_ptr<bridge::Answer> answer;
    std::string command;
    try {
        auto message = bridge::decode_invoke_message(call_text);
        if (!message) {
            const auto id =
                message.error().id ? message.error().id : bridge::peek_call_id(call_text);
            if (!id) return std::unexpected("bridge call rejected: " + message.error().message);
            answer_for(*id)->reject("invalid call: " + message.error().message);
            return {};
        }
        // Opened before the page address is parsed, so that a bad address can already be answered.
        // The command is copied because `message` is moved away before its name may be needed in a
        // catch block.
        answer = answer_for(message->id);
        command = message->command;
        auto page_url = url::parse(page_url_text);
        if (!page_url) {
            answer->reject("Command " + command +
                           " refused: the calling page has no valid address");
            return {};
        }
        // The address is copied, not moved, because the next field still reads its scheme. The
        // scheme must equal the local one exactly for the page to count as local.
        bridge::Caller caller{std::string(window_label), std::string(webview_label), *page_url,
                              page_url->scheme == target.local_scheme};
        run_call(target, std::move(*message), std::move(caller), answer);
    } catch (const std::exception& e) {
        // A command "notes.save" that throws "disk full" is answered with "Command notes.save
        // failed: disk full". The exception's text reaches the page, so commands should word it
        // accordingly.
        if (answer)
            answer->reject("Command " + command + " failed: " + e.what());
        else
            return std::unexpected(std::string("bridge message failed: ") + e.what());
    } catch (...) {
        // Something thrown that is not a std::exception carries no readable text, so only the
        // command is named. Catching it here keeps it from reaching the backend's callback.
        if (answer)
            answer->reject("Command " + command + " failed");
        else
            return std::unexpected("bridge message failed");
    }
    return {};
}

}  // namespace host
