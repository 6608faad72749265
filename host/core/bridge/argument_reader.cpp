/*
 * Turns one member of a command call's arguments into a typed C++ value or into the finished error
 * text. The public readers go through `member`, directly or by way of `string_member` and
 * `int_member`; it settles the failures that do not depend on the type, and the caller then checks
 * the type and range. Failures found along the way travel up unchanged as the unexpected value, so
 * the message is worded once, where the problem is seen. The JSON is borrowed throughout:
 * `Members` holds a pointer to it and is cheap to pass by value.
 */
#include "core/bridge/argument_reader.hpp"

#include <variant>

#include "core/bridge/deep_value.hpp"

namespace host::bridge {

namespace {

std::string quoted(std::string_view kind, const std::string& value) {
    std::string out(kind);
    out.append(" `").append(value).append("`");
    return out;
}

// For the integer 42 where text was wanted this gives "invalid type: integer `42`, expected a
// string".
std::string reason_with(std::string_view what, const nlohmann::json& value,
                        std::string_view expected) {
    std::string out(what);
    out.append(": ").append(describe_json_value(value)).append(", expected ").append(expected);
    return out;
}

// The member under `key`: the value, nullptr for an optional member that is absent or null,
// or the error for a bytes payload, a missing required member and the deep-value marker.
[[nodiscard]] std::expected<const nlohmann::json*, std::string> member(std::string_view command,
                                                                       std::string_view key,
                                                                       const Members& args,
                                                                       bool required) {
    const auto fail = [&](std::string_view reason) {
        return std::unexpected(invalid_args_message(command, key, reason));
    };
    // Comes before the lookup because `object()` is empty for a bytes payload: an optional key
    // would otherwise pass as absent, and a required one would be reported as missing.
    if (args.bytes_payload()) {
        std::string reason = "command ";
        reason.append(command)
            .append(" expected a value for key ")
            .append(key)
            .append(" but the IPC call used a bytes payload");
        return fail(reason);
    }
    const auto& object = args.object();
    const auto it = object.find(key);
    // A null under a required key is not stopped here; it goes on to the caller's type check,
    // which words it as "invalid type: null".
    if (it == object.end() || (!required && it->is_null())) {
        if (!required) return nullptr;
        std::string reason = "command ";
        reason.append(command).append(" missing required key ").append(key);
        return fail(reason);
    }
    // The marker is itself a JSON value, so without this test the caller would report a wrong type
    // instead of the depth limit.
    if (is_deep_value(*it)) return fail(kDeepValueReason);
    // Points into the caller's JSON, not into `args`, so it stays valid after this by-value chain
    // of `Members` copies is gone.
    return &*it;
}

[[nodiscard]] std::expected<std::optional<std::string>, std::string> string_member(
    std::string_view command, std::string_view key, const Members& args, bool required) {
    auto value = member(command, key, args, required);
    if (!value) return std::unexpected(std::move(value.error()));
    // Two layers: the test above asks whether the lookup failed, this one whether it succeeded
    // with nullptr, which happens only when `required` is false.
    if (!*value) return std::optional<std::string>{};
    if (!(*value)->is_string())
        return std::unexpected(
            invalid_args_message(command, key, reason_with("invalid type", **value, "a string")));
    return std::optional<std::string>((*value)->get<std::string>());
}

[[nodiscard]] std::expected<std::optional<std::int64_t>, std::string> int_member(
    std::string_view command, std::string_view key, const Members& args, bool required) {
    auto found = member(command, key, args, required);
    if (!found) return std::unexpected(std::move(found.error()));
    if (!*found) return std::optional<std::int64_t>{};
    const nlohmann::json& value = **found;
    const auto fail = [&](std::string_view what) {
        return std::unexpected(invalid_args_message(command, key, reason_with(what, value, "i64")));
    };
    if (value.is_number_float()) {
        // The bounds are tested first because converting a double outside the int64 range is
        // undefined; NaN fails them too. Inside them each whole number is exact in a double, so
        // the round trip detects fractions: 3.0 gives 3, while 3.5 is cut to 3, differs, and is an
        // invalid type.
        const double d = value.get<double>();
        // Whole numbers sent as floating point (JSON from page script) are fine.
        if (d > -9.0e15 && d < 9.0e15 && d == static_cast<double>(static_cast<std::int64_t>(d)))
            return std::optional<std::int64_t>(static_cast<std::int64_t>(d));
        return fail("invalid type");
    }
    if (!value.is_number_integer()) return fail("invalid type");
    // `is_number_integer` is also true for unsigned values, and reading a large one as int64 would
    // wrap: 9223372036854775808 would come out negative. It is refused as an invalid value
    // instead.
    if (value.is_number_unsigned() &&
        value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
        return fail("invalid value");
    return std::optional<std::int64_t>(value.get<std::int64_t>());
}

}  // namespace

Members::Members(const Arguments& args) {
    if (const auto* json = std::get_if<nlohmann::json>(&args))
        object_ = json;
    else
        bytes_ = true;
}

// Any JSON value is accepted here; if it is not an object, `object()` answers empty and each
// required key is reported missing.
Members::Members(const nlohmann::json& value) : object_(&value) {}

const nlohmann::json& Members::object() const {
    // Static, so that the returned reference outlives the call.
    static const nlohmann::json empty = nlohmann::json::object();
    return object_ && object_->is_object() ? *object_ : empty;
}

std::string describe_json_value(const nlohmann::json& value) {
    using nlohmann::json;
    switch (value.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::boolean:
            return quoted("boolean", value.get<bool>() ? "true" : "false");
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
            return quoted("integer", value.dump());
        case json::value_t::number_float:
            return quoted("floating point", value.dump());
        case json::value_t::string:
            // Strings, arrays and objects are named by kind only; their contents never enter the
            // message.
            return "string";
        case json::value_t::array:
            return "sequence";
        case json::value_t::object:
            return "map";
        case json::value_t::binary:
            // The deep-value marker is stored as a binary value, so it has to be told apart from
            // real bytes here.
            return is_deep_value(value) ? "value " + std::string(kDeepValueReason) : "byte array";
        case json::value_t::discarded:
            break;
    }
    return "unknown value";
}

std::string invalid_args_message(std::string_view command, std::string_view key,
                                 std::string_view reason) {
    std::string out = "invalid args `";
    out.append(key).append("` for command `").append(command).append("`: ").append(reason);
    return out;
}

std::expected<std::string, std::string> read_string_arg(std::string_view command,
                                                        std::string_view key, Members args) {
    auto value = string_member(command, key, args, true);
    if (!value) return std::unexpected(std::move(value.error()));
    // With `required` true a success always holds a string, so the inner optional needs no test.
    return std::move(**value);
}

std::expected<std::optional<std::string>, std::string> read_optional_string_arg(
    std::string_view command, std::string_view key, Members args) {
    return string_member(command, key, args, false);
}

std::expected<std::int64_t, std::string> read_int_arg(std::string_view command,
                                                      std::string_view key, Members args) {
    auto value = int_member(command, key, args, true);
    if (!value) return std::unexpected(std::move(value.error()));
    return **value;
}

std::expected<std::optional<std::int64_t>, std::string> read_optional_int_arg(
    std::string_view command, std::string_view key, Members args) {
    return int_member(command, key, args, false);
}

std::expected<bool, std::string> read_bool_arg(std::string_view command, std::string_view key,
                                               Members args) {
    auto value = member(command, key, args, true);
    if (!value) return std::unexpected(std::move(value.error()));
    // A required null arrives here and fails as "invalid type: null, expected a boolean".
    if (!(*value)->is_boolean())
        return std::unexpected(
            invalid_args_message(command, key, reason_with("invalid type", **value, "a boolean")));
    return (*value)->get<bool>();
}

std::expected<std::uint64_t, std::string> read_id_arg(std::string_view command,
                                                      std::string_view key, Members args) {
    auto found = member(command, key, args, true);
    if (!found) return std::unexpected(std::move(found.error()));
    const nlohmann::json& value = **found;
    // Unsigned values are taken first, since ids above the int64 maximum would not survive a read
    // as int64. Floating-point values are refused even when whole: 5.0 is an invalid type here,
    // though `read_int_arg` accepts it.
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    return std::unexpected(invalid_args_message(
        command, key, reason_with("invalid type", value, "a non-negative integer")));
}

std::expected<std::uint32_t, std::string> read_rid_arg(std::string_view command,
                                                       std::string_view key, Members args) {
    // Going through the int64 reader means 3.0 is accepted as 3, and a wrong type is reported as
    // expecting "i64".
    auto value = read_int_arg(command, key, args);
    if (!value) return std::unexpected(std::move(value.error()));
    // Checked before narrowing: 4294967296 would otherwise become 0. The number is wrapped in JSON
    // again only so that the message can describe it.
    if (*value <= 0 || *value > 0xFFFFFFFFll)
        return std::unexpected(invalid_args_message(
            command, key, reason_with("invalid value", nlohmann::json(*value), "a resource id")));
    return static_cast<std::uint32_t>(*value);
}

std::expected<const nlohmann::json*, std::string> read_object_arg(std::string_view command,
                                                                  std::string_view key,
                                                                  Members args) {
    auto value = member(command, key, args, true);
    if (!value) return std::unexpected(std::move(value.error()));
    if (!(*value)->is_object())
        return std::unexpected(
            invalid_args_message(command, key, reason_with("invalid type", **value, "a map")));
    // Can be wrapped in `Members` to read nested keys; errors from those reads name the nested key
    // alone, not the path to it.
    return *value;
}

}  // namespace host::bridge
