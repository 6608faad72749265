/*
 * Fetches one string argument of a command call and words the failure when it cannot.
 * read_string_arg wraps read, which tests from the outside in: payload kind, object, key, depth
 * marker, type. The first test that fails supplies the reason, and invalid_args_message puts the
 * key and command in front of it. describe_json_value words the reason for a wrong type.
 */
#include "core/bridge/argument_reader.hpp"

#include <exception>
#include <variant>

#include "core/bridge/deep_value.hpp"

namespace host::bridge {

namespace {

std::string quoted(std::string_view kind, const std::string& value) {
    std::string out(kind);
    out.append(" `").append(value).append("`");
    return out;
}

[[nodiscard]] std::expected<std::string, std::string> read(std::string_view command,
                                                           std::string_view key,
                                                           const Arguments& args) {
    const auto fail = [&](const std::string& reason) {
        return std::unexpected(invalid_args_message(command, key, reason));
    };
    // Has to come before the std::get below, which throws std::bad_variant_access when the variant
    // holds bytes.
    if (std::holds_alternative<Bytes>(args)) {
        std::string reason = "command ";
        reason.append(command)
            .append(" expected a value for key ")
            .append(key)
            .append(" but the IPC call used a bytes payload");
        return fail(reason);
    }
    const auto& json = std::get<nlohmann::json>(args);
    const auto missing = [&] {
        std::string reason = "command ";
        reason.append(command).append(" missing required key ").append(key);
        return fail(reason);
    };
    // Arguments such as null or an array are answered like an object without the key; find is then
    // called on objects alone.
    if (!json.is_object()) return missing();
    const auto it = json.find(key);
    if (it == json.end()) return missing();
    // Must precede the string test, which would also reject the marker but report it as a wrong
    // type instead of giving the depth as the reason.
    if (is_deep_value(*it)) return fail(std::string(kDeepValueReason));
    if (!it->is_string()) {
        return fail("invalid type: " + describe_json_value(*it) + ", expected a string");
    }
    return it->get<std::string>();
}

}  // namespace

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
            return "string";
        case json::value_t::array:
            return "sequence";
        case json::value_t::object:
            return "map";
        case json::value_t::binary:
            // The depth marker is itself a binary value, so it has to be told apart from real
            // bytes here.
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
                                                        std::string_view key,
                                                        const Arguments& args) {
    // An exception thrown while reading, for instance by the JSON library, becomes an ordinary
    // failure with its text as the reason, so callers handle a single error path.
    try {
        return read(command, key, args);
    } catch (const std::exception& e) {
        return std::unexpected(invalid_args_message(command, key, e.what()));
    }
}

}  // namespace host::bridge
