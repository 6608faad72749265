// What a host transport posts for one call, as the host first reads it: a head, a line feed,
// the call text. Every backend's transport posts this one form; what the head says is the
// transport's own: the WebKit transport writes the calling document's address (read in its
// isolated world, where page script cannot change it), the WebView2 transport the document's
// token (the address is the engine's word there). The call text is what
// decode_invoke_message reads.
//
// Contract: `split_posted_call(message)` gives the head (before the first line feed) and the
// call text (everything after it), both views into `message`; nullopt when there is no line
// feed. A serialized URL and a token never hold a line feed, so the head cannot swallow part of
// the call. `kNotAPostedCall` is the refusal for a message without one. Pure.
#pragma once

#include <optional>
#include <string_view>

namespace host::bridge {

struct PostedCall {
    std::string_view head;
    std::string_view call;
};

[[nodiscard]] constexpr std::optional<PostedCall> split_posted_call(std::string_view message) {
    const std::size_t split = message.find('\n');
    if (split == std::string_view::npos) return std::nullopt;
    return PostedCall{message.substr(0, split), message.substr(split + 1)};
}

inline constexpr std::string_view kNotAPostedCall =
    "bridge message rejected: not \"<head>\\n<call text>\"";

}  // namespace host::bridge
