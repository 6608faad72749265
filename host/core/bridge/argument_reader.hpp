// The argument reader: takes one text argument of a command call by key.
//
// Contract: `read_string_arg(command, key, args)` yields a copy of the string stored
// under exactly `key` in the call's JSON object arguments. Otherwise it fails with the
// text that answers the call, "invalid args `<key>` for command `<command>`: <reason>",
// where the reason is, checked in this order:
//   - bytes payload:        "command <command> expected a value for key <key> but the IPC
//                           call used a bytes payload"
//   - not an object, or no member named `key`:
//                           "command <command> missing required key <key>"
//   - member that stood deeper than the bridge's depth limit (the deep-value marker,
//     core/bridge/deep_value.hpp):
//                           "nested deeper than 128 levels"
//   - member not a string:  "invalid type: <value description>, expected a string"
// The value description names the JSON type, and for a scalar also its value:
// "null", "boolean `true`", "integer `42`", "integer `-7`", "floating point `1.5`",
// "sequence", "map" (and "string" for completeness; "value nested deeper than 128 levels"
// for the marker). Never throws.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "core/bridge/command_call.hpp"

namespace host::bridge {

[[nodiscard]] std::expected<std::string, std::string> read_string_arg(std::string_view command,
                                                                      std::string_view key,
                                                                      const Arguments& args);

// The description of a JSON value used in invalid-type reasons.
std::string describe_json_value(const nlohmann::json& value);

// "invalid args `<key>` for command `<command>`: <reason>".
std::string invalid_args_message(std::string_view command, std::string_view key,
                                 std::string_view reason);

}  // namespace host::bridge
