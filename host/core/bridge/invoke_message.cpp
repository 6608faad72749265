/*
 * Turns one call text from page script into a checked InvokeMessage, and an answer value or error
 * into the JSON text sent back. decode_invoke_message is the outer guard: it runs decode, which
 * gets its document from parse_call and then takes the members out of it, and it turns an
 * exception into a DecodeError. parse_call bounds the size, repairs lone surrogate escapes and
 * scans the nesting before it picks a parser. peek_call_id stands apart and reads just the id from
 * the raw characters. Nothing here keeps state between calls.
 */
#include "core/bridge/invoke_message.hpp"

#include <exception>
#include <utility>

#include "core/bridge/base64.hpp"
#include "core/bridge/deep_value.hpp"

namespace host::bridge {

namespace {

using nlohmann::json;

// A parsed call text, arrays and objects deeper than kMaxDepth replaced by the marker.
struct CallDocument {
    json doc;
    bool deep_values = false;
};

[[nodiscard]] std::expected<CallDocument, std::string> parse_call(std::string_view text) {
    // Checked first, so the scans and the parse below run over a bounded text; exactly
    // kMaxMessageBytes still passes.
    if (text.size() > kMaxMessageBytes)
        return std::unexpected("call too large: " + std::to_string(text.size()) +
                               " bytes, over the limit of 16 MiB (" +
                               std::to_string(kMaxMessageBytes) + " bytes)");
    std::string repaired;
    if (auto replaced = replace_lone_surrogates(text)) {
        repaired = std::move(*replaced);
        text = repaired;
    }
    // The scan costs far less than a parse; the depth-limited parse runs only when needed.
    if (nesting_within(text, kMaxDepth)) {
        json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
        // With exceptions off, bad text yields a discarded value, which has to be caught before
        // anyone uses it.
        if (doc.is_discarded()) return std::unexpected("message is not valid JSON");
        return CallDocument{std::move(doc), false};
    }
    // Malformed text can land here as well, since the scan counts brackets without matching them.
    auto limited = parse_depth_limited(text, kMaxDepth);
    if (!limited) return std::unexpected(std::move(limited.error()));
    return CallDocument{std::move(limited->value), limited->replaced > 0};
}

[[nodiscard]] std::expected<InvokeMessage, DecodeError> decode(std::string_view text) {
    auto parsed = parse_call(text);
    if (!parsed) return std::unexpected(DecodeError{std::nullopt, std::move(parsed.error())});
    json& doc = parsed->doc;
    if (!doc.is_object())
        return std::unexpected(DecodeError{std::nullopt, "message is not a JSON object"});

    // The id is read before the other members so that later failures carry it and the call can be
    // answered. Negative numbers and floats such as 1.0 are not unsigned integers to the parser,
    // so they are refused too.
    const auto id = doc.find("id");
    if (id == doc.end() || !id->is_number_unsigned() || id->get<std::uint64_t>() > kMaxCallId) {
        return std::unexpected(DecodeError{std::nullopt, "message has no valid \"id\""});
    }
    InvokeMessage out;
    out.id = id->get<std::uint64_t>();
    out.deep_values = parsed->deep_values;
    const auto fail = [&](std::string message) {
        return std::unexpected(DecodeError{out.id, std::move(message)});
    };

    // Refusing unknown members makes a misspelt "arg" an error; otherwise the command would run
    // with empty arguments.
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
        // Presence counts, not the value: "args": null reaches the command as null, and just a
        // call with neither member gets the empty object.
        out.args = std::move(*args);
    } else {
        out.args = json::object();
    }
    return out;
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code unit of the escape \uXXXX at `pos`, or -1 when there is none.
long escaped_unit(std::string_view text, std::size_t pos) {
    // `pos` may be the very end of the text when the caller looks for a second half, so the length
    // is tested before any character is read.
    if (pos + 6 > text.size() || text[pos] != '\\' || text[pos + 1] != 'u') return -1;
    long unit = 0;
    for (std::size_t i = pos + 2; i < pos + 6; ++i) {
        const int digit = hex_digit(text[i]);
        if (digit < 0) return -1;
        // Most significant digit first: D83D goes 13, 216, 3459, 55357.
        unit = unit * 16 + digit;
    }
    return unit;
}

bool is_high_surrogate(long unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low_surrogate(long unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

std::string dump_safe(const json& j) {
    // The library's default handler throws on invalid UTF-8. The -1 keeps the answer on one line,
    // and false leaves non-ASCII characters unescaped.
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

bool nesting_within(std::string_view text, std::size_t max_depth) {
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            // A backslash covers just the next character, so in "\\" the second one does not hide
            // the closing quote.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
            continue;
        }
        switch (c) {
            case '"':
                in_string = true;
                break;
            case '[':
            case '{':
                // With max_depth 2, [[1]] passes and [[[1]]] stops at its third bracket, the rest
                // unread.
                if (++depth > max_depth) return false;
                break;
            case ']':
            case '}':
                // A stray closing bracket leaves the count at zero; an unsigned count would
                // otherwise wrap to a huge depth.
                if (depth > 0) --depth;
                break;
            default:
                break;
        }
    }
    return true;
}

std::optional<std::uint64_t> peek_call_id(std::string_view text) {
    std::size_t pos = 0;
    const auto skip_space = [&] {
        while (pos < text.size() && is_space(text[pos])) ++pos;
    };
    const auto take = [&](std::string_view token) {
        skip_space();
        // substr shortens at the end of the text, so a cut-off text simply fails to match; `pos`
        // moves past a token only on a match.
        if (text.substr(pos, token.size()) != token) return false;
        pos += token.size();
        return true;
    };
    if (!take("{") || !take("\"id\"") || !take(":")) return std::nullopt;
    skip_space();
    const std::size_t start = pos;
    std::uint64_t id = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        // The largest id, 9007199254740991, has 16 digits. Stopping at a 17th also keeps `id` from
        // overflowing.
        if (pos - start == 16) return std::nullopt;  // more digits than any valid id has
        id = id * 10 + static_cast<std::uint64_t>(text[pos] - '0');
        ++pos;
    }
    const std::size_t digits = pos - start;
    // As in JSON, 0 is a number but 07 is not.
    if (digits == 0 || (digits > 1 && text[start] == '0') || id > kMaxCallId) return std::nullopt;
    // In 12.5 or 1e3 the digits are only the beginning of the number, and at the end of the text
    // more of them may have been cut off, so neither gives an id.
    if (pos == text.size() || !(text[pos] == ',' || text[pos] == '}' || is_space(text[pos])))
        return std::nullopt;
    return id;
}

std::optional<std::string> replace_lone_surrogates(std::string_view text) {
    std::optional<std::string> out;
    std::size_t copied = 0;  // text before this is in `out`
    std::size_t pos = text.find('\\');
    while (pos != std::string_view::npos) {
        const long unit = escaped_unit(text, pos);
        std::size_t next = pos + 2;  // past a two-character escape such as \\ or \"
        if (unit >= 0) {
            next = pos + 6;
            bool lone = is_low_surrogate(unit);
            if (is_high_surrogate(unit)) {
                if (is_low_surrogate(escaped_unit(text, next)))
                    next += 6;
                else
                    lone = true;
            }
            if (lone) {
                if (!out) {
                    out.emplace();
                    // The old and the new escape are both six characters, so the result is exactly
                    // as long as `text`.
                    out->reserve(text.size());
                }
                out->append(text.substr(copied, pos - copied)).append("\\uFFFD");
                copied = next;
            }
        }
        pos = next < text.size() ? text.find('\\', next) : std::string_view::npos;
    }
    if (out) out->append(text.substr(copied));
    return out;
}

std::expected<InvokeMessage, DecodeError> decode_invoke_message(std::string_view text) {
    try {
        return decode(text);
    } catch (const std::exception& e) {
        // The id is not carried over here even if decode had already read it.
        return std::unexpected(
            DecodeError{std::nullopt, std::string("message cannot be decoded: ") + e.what()});
    }
}

std::string encode_resolve(std::uint64_t id, const nlohmann::json& value) {
    return dump_safe(json{{"id", id}, {"ok", true}, {"value", value}});
}

std::string encode_reject(std::uint64_t id, std::string_view error) {
    return dump_safe(json{{"id", id}, {"ok", false}, {"error", std::string(error)}});
}

}  // namespace host::bridge
