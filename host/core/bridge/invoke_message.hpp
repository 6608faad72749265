// The wire format of the command bridge between page script and host.
//
// A call from page script is one JSON text, a single object:
//   {"id": <uint>, "cmd": "<name>", "args": <any JSON>}      JSON arguments, or
//   {"id": <uint>, "cmd": "<name>", "bytes": "<base64>"}    a raw byte payload.
//  - "id": an integer 0 ≤ id ≤ 2^53 − 1 chosen by the page to match the answer;
//  - "cmd": a non-empty string; own commands bare ("notify_desktop"), facility commands
//    "<facility>.<command>" ("window.inner_size");
//  - at most one of "args" and "bytes"; with neither, the arguments are the empty object;
//  - "bytes": standard base64 with padding (core/bridge/base64.hpp);
//  - no other members.
// The host's transport posts each call text after a head line (core/bridge/posted_call.hpp).
// An answer back to the page is one JSON text:
//   {"id": <uint>, "ok": true, "value": <any JSON>}  or  {"id": <uint>, "ok": false, "error":
//   "<text>"}
//
// Limits: call texts longer than kMaxMessageBytes (UTF-8 bytes) are refused before parsing
// ("call too large: <n> bytes, over the limit of 16 MiB (16777216 bytes)"); the host checks
// the limit here only.
// Arrays and objects that would open a level deeper than kMaxDepth (the call object is
// level 1) are not refused: each is replaced by the deep-value marker
// (core/bridge/deep_value.hpp) and the message says so (`deep_values`); the argument
// readers report such a member when a command reads it. A \u escape of a lone UTF-16
// surrogate (as page script's JSON.stringify writes for text with one) stands for U+FFFD,
// as the web platform converts such text. Every function here reports failures in its result
// and never throws (allocation failure aside, which is reported as an error too).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/bridge/command_call.hpp"

namespace host::bridge {

inline constexpr std::size_t kMaxMessageBytes = std::size_t{16} * 1024 * 1024;
inline constexpr std::size_t kMaxDepth = 128;
inline constexpr std::uint64_t kMaxCallId = (std::uint64_t{1} << 53) - 1;

struct InvokeMessage {
    std::uint64_t id = 0;
    std::string command;
    Arguments args;
    bool deep_values = false;  // some arrays or objects in args were replaced by the marker
};

struct DecodeError {
    std::optional<std::uint64_t> id;  // set when the id could be read, so the call can be answered
    std::string message;
};

[[nodiscard]] std::expected<InvokeMessage, DecodeError> decode_invoke_message(
    std::string_view text);

// The id of a call text that begins like the page's own calls, {"id":<digits> (JSON
// whitespace allowed around the tokens, the number followed by ',', '}' or whitespace),
// when it is a valid call id; read without parsing the rest, for answering calls that
// cannot be decoded.
[[nodiscard]] std::optional<std::uint64_t> peek_call_id(std::string_view text);

// `text` with every \uXXXX escape of a lone UTF-16 surrogate replaced by \uFFFD, or
// nullopt when it has none (then nothing was copied). Escaped backslashes are skipped as
// escapes, so "\\uD800" is left alone; a high surrogate escape directly followed by a low
// one is a pair and stays.
[[nodiscard]] std::optional<std::string> replace_lone_surrogates(std::string_view text);

// Answer texts. Strings that are not valid UTF-8 are written with U+FFFD in place of the
// bad bytes, so encoding never fails.
[[nodiscard]] std::string encode_resolve(std::uint64_t id, const nlohmann::json& value);
[[nodiscard]] std::string encode_reject(std::uint64_t id, std::string_view error);

// Whether `text` nests arrays and objects at most `max_depth` levels deep, counting
// brackets outside JSON strings (the text need not be valid JSON).
bool nesting_within(std::string_view text, std::size_t max_depth);

}  // namespace host::bridge
