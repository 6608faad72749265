// Reading the JSON arguments of facility commands.
//
// Contract: each reader looks up one member of the call's arguments object and fails with the
// bridge's argument error (core/bridge/argument_reader.hpp), "invalid args `<key>` for command
// `<command>`: <reason>", where the reason is "command <command> missing required key <key>"
// for a required member that is absent or null, "invalid type: <value>, expected <what>" for
// a member of another type, "invalid value: <value>, expected <what>" for one out of range,
// and "nested deeper than 128 levels" for a member that held the deep-value marker
// (core/bridge/deep_value.hpp). An optional member that is null counts as absent; a bytes
// payload or non-object arguments count as "no members". Pure; never throws.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/bridge/command_call.hpp"

namespace host::facilities {

// The arguments object, or an empty object for anything else.
[[nodiscard]] const nlohmann::json& args_object(const bridge::Arguments& args);

[[nodiscard]] std::expected<std::optional<std::string>, std::string> optional_string(
    std::string_view command, const nlohmann::json& args, std::string_view key);
[[nodiscard]] std::expected<std::string, std::string> required_string(std::string_view command,
                                                                      const nlohmann::json& args,
                                                                      std::string_view key);
[[nodiscard]] std::expected<std::int64_t, std::string> required_int(std::string_view command,
                                                                    const nlohmann::json& args,
                                                                    std::string_view key);
[[nodiscard]] std::expected<std::optional<std::int64_t>, std::string> optional_int(
    std::string_view command, const nlohmann::json& args, std::string_view key);
[[nodiscard]] std::expected<bool, std::string> required_bool(std::string_view command,
                                                             const nlohmann::json& args,
                                                             std::string_view key);
// A resource id: an integer 1..2^32-1.
[[nodiscard]] std::expected<std::uint32_t, std::string> required_rid(std::string_view command,
                                                                     const nlohmann::json& args,
                                                                     std::string_view key = "rid");

}  // namespace host::facilities
