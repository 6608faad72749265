#include "core/bridge/invoke_message.hpp"

#include <exception>
#include <utility>

#include "core/bridge/base64.hpp"

namespace host::bridge {

namespace {

using nlohmann::json;

// Parses one JSON text within the size and depth limits; nullopt-like failure as text.
std::expected<json, std::string> parse_limited(std::string_view text) {
    if (text.size() > kMaxMessageBytes) return std::unexpected("message too large");
    if (!nesting_within(text, kMaxDepth)) return std::unexpected("message nested too deeply");
    json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded()) return std::unexpected("message is not valid JSON");
    return doc;
}

std::expected<InvokeMessage, DecodeError> decode(std::string_view text) {
    auto parsed = parse_limited(text);
    if (!parsed) return std::unexpected(DecodeError{std::nullopt, std::move(parsed.error())});
    json& doc = *parsed;
    if (!doc.is_object()) return std::unexpected(DecodeError{std::nullopt, "message is not a JSON object"});

    const auto id = doc.find("id");
    if (id == doc.end() || !id->is_number_unsigned() || id->get<std::uint64_t>() > kMaxCallId) {
        return std::unexpected(DecodeError{std::nullopt, "message has no valid \"id\""});
    }
    InvokeMessage out;
    out.id = id->get<std::uint64_t>();
    const auto fail = [&](std::string message) {
        return std::unexpected(DecodeError{out.id, std::move(message)});
    };

    for (const auto& [key, value] : doc.items()) {
        if (key != "id" && key != "cmd" && key != "args" && key != "bytes") {
            return fail("message has an unknown member \"" + key + "\"");
        }
    }
    const auto cmd = doc.find("cmd");
    if (cmd == doc.end() || !cmd->is_string() || cmd->get_ref<const std::string&>().empty()) {
        return fail("message has no valid \"cmd\"");
    }
    out.command = cmd->get<std::string>();

    const auto args = doc.find("args");
    const auto bytes = doc.find("bytes");
    if (args != doc.end() && bytes != doc.end()) {
        return fail("message has both \"args\" and \"bytes\"");
    }
    if (bytes != doc.end()) {
        if (!bytes->is_string()) return fail("\"bytes\" is not a base64 string");
        auto decoded = base64_decode(bytes->get_ref<const std::string&>());
        if (!decoded) return fail("\"bytes\": " + decoded.error());
        out.args = std::move(*decoded);
    } else if (args != doc.end()) {
        out.args = std::move(*args);
    } else {
        out.args = json::object();
    }
    return out;
}

std::string dump_safe(const json& j) {
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

bool nesting_within(std::string_view text, std::size_t max_depth) {
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
            continue;
        }
        switch (c) {
            case '"': in_string = true; break;
            case '[':
            case '{':
                if (++depth > max_depth) return false;
                break;
            case ']':
            case '}':
                if (depth > 0) --depth;
                break;
            default: break;
        }
    }
    return true;
}

std::expected<InvokeMessage, DecodeError> decode_invoke_message(std::string_view text) {
    try {
        return decode(text);
    } catch (const std::exception& e) {
        return std::unexpected(DecodeError{std::nullopt, std::string("message cannot be decoded: ") + e.what()});
    }
}

std::expected<Envelope, std::string> decode_envelope(std::string_view text) {
    try {
        auto parsed = parse_limited(text);
        if (!parsed) return std::unexpected(std::move(parsed.error()));
        const json& doc = *parsed;
        if (!doc.is_array() || doc.size() != 2 || !doc[0].is_string() || !doc[1].is_string()) {
            return std::unexpected("envelope is not [\"<url>\", \"<message>\"]");
        }
        return Envelope{doc[0].get<std::string>(), doc[1].get<std::string>()};
    } catch (const std::exception& e) {
        return std::unexpected(std::string("envelope cannot be decoded: ") + e.what());
    }
}

std::string encode_resolve(std::uint64_t id, const nlohmann::json& value) {
    return dump_safe(json{{"id", id}, {"ok", true}, {"value", value}});
}

std::string encode_reject(std::uint64_t id, std::string_view error) {
    return dump_safe(json{{"id", id}, {"ok", false}, {"error", std::string(error)}});
}

}  // namespace host::bridge
