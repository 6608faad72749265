// The texts the bridge answers with when an admitted call cannot be routed.
//
// Contract: "plugin <facility> not found" for a facility the host does not carry,
// "Command <command> not found" (the bare command name) for a command nobody takes. Pure
// and thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace host::bridge {

// "plugin <facility> not found"
[[nodiscard]] std::string plugin_not_found_message(std::string_view facility);
// "Command <command> not found"; also the answer when the command handler declines a call.
[[nodiscard]] std::string command_not_found_message(std::string_view command);

}  // namespace host::bridge
