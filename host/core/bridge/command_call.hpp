// One command invocation from page script, as the bridge hands it to a command.
//
// Contract: a CommandCall is answered at most once, through `answer`: `resolve` with a
// JSON value or `reject` with the error text the page's promise is rejected with. Who is
// calling (`caller`) is filled in by the host from what it knows of the calling document
// and never from what the page sends. A call that is dropped unanswered is rejected by
// the bridge.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/policy/command_grant.hpp"
#include "url/url.hpp"

namespace host {
class AppHandle;  // the running application, as commands reach it (core/app/app_handle.hpp)
}

namespace host::bridge {

using Bytes = std::vector<std::uint8_t>;
// The arguments of a call: JSON, or a raw byte payload when the page passed bytes.
using Arguments = std::variant<nlohmann::json, Bytes>;

// Who is calling, as the host knows it.
struct Caller {
    std::string window_label;
    std::string webview_label;
    url::Url page_url;   // the calling document's URL
    bool local = false;  // served from the local origin
};

// The answer channel of one call. Thread-safe; later answers after the first are ignored.
class Answer {
  public:
    virtual ~Answer() = default;
    virtual void resolve(nlohmann::json value) = 0;
    virtual void reject(std::string message) = 0;
};

struct CommandCall {
    std::string command;  // for facility commands, the bare command name
    Arguments args;
    Caller caller;
    std::shared_ptr<AppHandle> app;            // the application, via the calling web view
    std::vector<policy::CommandGrant> grants;  // the access grants resolved for the call
    std::shared_ptr<Answer> answer;
};

// The program's one routing function for its own commands. Returns true when it has
// taken (and answered) the call, false when the name is not one of its commands; the
// bridge then answers "Command <name> not found". Its commands read their arguments
// through the argument reader (core/bridge/argument_reader.hpp): arguments that nested
// deeper than the bridge's limit reach them with those parts replaced by the deep-value
// marker, which the reader reports when a command reads such a member.
using CommandHandler = std::function<bool(CommandCall&)>;

}  // namespace host::bridge
