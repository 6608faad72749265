/*
 * Turns the loosely typed JSON arguments of a call into C++ values or a finished error text. A
 * caller first narrows the call to an object with args_object, then hands that object to a reader.
 * The readers share one lookup, member, and test in the same order: absent, too deep, wrong type,
 * out of range. Most required forms are built on an optional one, so a change to what optional_int
 * accepts also changes required_int and, through it, required_rid. The only static data is one
 * constant empty object.
 */
#include "core/facilities/facility_args.hpp"

#include "core/bridge/argument_reader.hpp"
#include "core/bridge/deep_value.hpp"

namespace host::facilities {
namespace {

// Every reader's error is the bridge's: "invalid args `<key>` for command `<command>`: <reason>".
std::string fail(std::string_view command, std::string_view key, std::string_view reason) {
    return bridge::invalid_args_message(command, key, reason);
}

// For command "menu.insert" and key "position" the reason reads "command menu.insert missing
// required key position"; fail then puts the usual prefix in front of it.
std::string missing(std::string_view command, std::string_view key) {
    std::string reason = "command ";
    reason.append(command).append(" missing required key ").append(key);
    return fail(command, key, reason);
}

std::string deep(std::string_view command, std::string_view key) {
    return fail(command, key, bridge::kDeepValueReason);
}

// For a value of the wrong JSON type, such as a text where an integer is needed. A value of the
// right type but outside the allowed range goes to invalid_value instead, such as 0 for a resource
// id.
std::string invalid_type(std::string_view command, std::string_view key,
                         const nlohmann::json& value, std::string_view expected) {
    std::string reason = "invalid type: " + bridge::describe_json_value(value) + ", expected ";
    reason.append(expected);
    return fail(command, key, reason);
}

std::string invalid_value(std::string_view command, std::string_view key,
                          const nlohmann::json& value, std::string_view expected) {
    std::string reason = "invalid value: " + bridge::describe_json_value(value) + ", expected ";
    reason.append(expected);
    return fail(command, key, reason);
}

// The result points into `args`, so it is valid only as long as the caller's JSON. One null result
// stands for non-object arguments, an absent key and a JSON null, which spares the readers three
// separate tests.
const nlohmann::json* member(const nlohmann::json& args, std::string_view key) {
    if (!args.is_object()) return nullptr;
    const auto it = args.find(std::string(key));
    if (it == args.end() || it->is_null()) return nullptr;
    return &*it;
}

}  // namespace

// The answer refers either to the JSON inside `args` or to the static empty object, so the call
// must outlive the reference.
const nlohmann::json& args_object(const bridge::Arguments& args) {
    static const nlohmann::json empty = nlohmann::json::object();
    const auto* json = std::get_if<nlohmann::json>(&args);
    return json && json->is_object() ? *json : empty;
}

std::expected<std::optional<std::string>, std::string> optional_string(std::string_view command,
                                                                       const nlohmann::json& args,
                                                                       std::string_view key) {
    const auto* value = member(args, key);
    if (!value) return std::optional<std::string>{};
    // Tested before the type, so that a value cut off for its depth is reported as such and not as
    // a type error.
    if (bridge::is_deep_value(*value)) return std::unexpected(deep(command, key));
    if (!value->is_string()) return std::unexpected(invalid_type(command, key, *value, "a string"));
    return std::optional<std::string>(value->get<std::string>());
}

std::expected<std::string, std::string> required_string(std::string_view command,
                                                        const nlohmann::json& args,
                                                        std::string_view key) {
    auto value = optional_string(command, args, key);
    if (!value) return std::unexpected(value.error());
    // Two layers are opened here: the outer one carries a read error, the inner one is empty when
    // the member was absent.
    if (!*value) return std::unexpected(missing(command, key));
    return std::move(**value);
}

std::expected<std::optional<std::int64_t>, std::string> optional_int(std::string_view command,
                                                                     const nlohmann::json& args,
                                                                     std::string_view key) {
    const auto* value = member(args, key);
    if (!value) return std::optional<std::int64_t>{};
    if (bridge::is_deep_value(*value)) return std::unexpected(deep(command, key));
    // 2.0 is read as 2, while 2.5 is an invalid type.
    if (value->is_number_float()) {
        const double d = value->get<double>();
        // Whole numbers sent as floating point (JSON from page script) are fine.
        if (d == static_cast<double>(static_cast<std::int64_t>(d)) && d > -9.0e15 && d < 9.0e15)
            return std::optional<std::int64_t>(static_cast<std::int64_t>(d));
        return std::unexpected(invalid_type(command, key, *value, "i64"));
    }
    if (!value->is_number_integer())
        return std::unexpected(invalid_type(command, key, *value, "i64"));
    // JSON integers above the signed range are stored unsigned; 9223372036854775808 would turn
    // negative in the conversion below, so it is refused first.
    if (value->is_number_unsigned() &&
        value->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
        return std::unexpected(invalid_value(command, key, *value, "i64"));
    return std::optional<std::int64_t>(value->get<std::int64_t>());
}

std::expected<std::int64_t, std::string> required_int(std::string_view command,
                                                      const nlohmann::json& args,
                                                      std::string_view key) {
    auto value = optional_int(command, args, key);
    if (!value) return std::unexpected(value.error());
    if (!*value) return std::unexpected(missing(command, key));
    return **value;
}

std::expected<bool, std::string> required_bool(std::string_view command, const nlohmann::json& args,
                                               std::string_view key) {
    const auto* value = member(args, key);
    if (!value) return std::unexpected(missing(command, key));
    if (bridge::is_deep_value(*value)) return std::unexpected(deep(command, key));
    if (!value->is_boolean())
        return std::unexpected(invalid_type(command, key, *value, "a boolean"));
    return value->get<bool>();
}

std::expected<std::uint32_t, std::string> required_rid(std::string_view command,
                                                       const nlohmann::json& args,
                                                       std::string_view key) {
    auto value = required_int(command, args, key);
    if (!value) return std::unexpected(value.error());
    // Checked while still 64 bits wide, so the cast cannot drop bits: 4294967295 passes,
    // 4294967296 and 0 do not.
    if (*value <= 0 || *value > 0xFFFFFFFFll)
        return std::unexpected(
            invalid_value(command, key, nlohmann::json(*value), "a resource id"));
    return static_cast<std::uint32_t>(*value);
}

}  // namespace host::facilities
