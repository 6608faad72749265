// The argument reader: takes the members of a command call's arguments by key, for the
// program's commands and every facility alike.
//
// Contract: a reader looks up exactly `key` in `Members` (the call's arguments, or a nested
// object of them) and yields its value, or fails with the text that answers the call,
// "invalid args `<key>` for command `<command>`: <reason>", where the reason is, checked in
// this order:
//   - bytes payload (for every key, required or optional):
//                           "command <command> expected a value for key <key> but the IPC
//                           call used a bytes payload"
//   - arguments not an object, or no member named `key` (only a required member):
//                           "command <command> missing required key <key>"
//   - member that stood deeper than the bridge's depth limit (the deep-value marker,
//     core/bridge/deep_value.hpp):
//                           "nested deeper than 128 levels"
//   - member of another type: "invalid type: <value description>, expected <what>"
//   - number out of range:  "invalid value: <value description>, expected <what>"
// A required member that is null is of another type ("invalid type: null, ..."); an optional
// member that is null counts as absent. What is expected: "a string", "i64" (an integer in
// the signed 64-bit range; a whole floating-point number within 9e15 counts), "a boolean",
// "a non-negative integer" (an id: 0..2^64-1), "a resource id" (1..2^32-1, range errors as
// invalid value, other types as for i64), "a map" (an object, whose members are read in turn:
// the reader yields the member itself, never null, valid as long as the arguments).
// The value description names the JSON type, and for a scalar also its value:
// "null", "boolean `true`", "integer `42`", "integer `-7`", "floating point `1.5`",
// "sequence", "map" (and "string" for completeness; "value nested deeper than 128 levels"
// for the marker). Pure; never throws except for allocation failure.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/bridge/command_call.hpp"

namespace host::bridge {

// The members a reader looks in: those of a call's arguments (a bytes payload has none, and
// says so), or those of a nested JSON object. Refers to the value it was made from, so it
// lives no longer than that.
class Members {
  public:
    Members(const Arguments& args);
    Members(const nlohmann::json& value);

    [[nodiscard]] bool bytes_payload() const { return bytes_; }
    // The JSON object, or an empty object for a bytes payload and for any other value.
    [[nodiscard]] const nlohmann::json& object() const;

  private:
    const nlohmann::json* object_ = nullptr;
    bool bytes_ = false;
};

[[nodiscard]] std::expected<std::string, std::string> read_string_arg(std::string_view command,
                                                                      std::string_view key,
                                                                      Members args);
[[nodiscard]] std::expected<std::optional<std::string>, std::string> read_optional_string_arg(
    std::string_view command, std::string_view key, Members args);
[[nodiscard]] std::expected<std::int64_t, std::string> read_int_arg(std::string_view command,
                                                                    std::string_view key,
                                                                    Members args);
[[nodiscard]] std::expected<std::optional<std::int64_t>, std::string> read_optional_int_arg(
    std::string_view command, std::string_view key, Members args);
[[nodiscard]] std::expected<bool, std::string> read_bool_arg(std::string_view command,
                                                             std::string_view key, Members args);
[[nodiscard]] std::expected<std::uint64_t, std::string> read_id_arg(std::string_view command,
                                                                    std::string_view key,
                                                                    Members args);
[[nodiscard]] std::expected<std::uint32_t, std::string> read_rid_arg(std::string_view command,
                                                                     std::string_view key,
                                                                     Members args);
[[nodiscard]] std::expected<const nlohmann::json*, std::string> read_object_arg(
    std::string_view command, std::string_view key, Members args);

// The description of a JSON value used in invalid-type reasons.
std::string describe_json_value(const nlohmann::json& value);

// "invalid args `<key>` for command `<command>`: <reason>".
std::string invalid_args_message(std::string_view command, std::string_view key,
                                 std::string_view reason);

}  // namespace host::bridge
