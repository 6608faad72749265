// The bridge's messages on WebView2, as the host reads them. Pure.
//
// Wire format: the page's transport (host/scripts/webview2_transport.js) posts each call as one
// string web message: its document's token, a line feed, the call text. The host posts each
// answer back as one string web message: the same token, a line feed, the answer text. The
// token is drawn at random by each document's transport: the engine hands a message to the
// document the web view shows when it arrives, perhaps already the next one, whose transport
// takes only what carries its own token. The calling document's address is never part of the
// message: it is the address the engine reports as the message's source (the top-level
// document that posted it).
//
// Contract:
//  - `utf16_to_utf8_lenient(text)`: UTF-16 as the engine hands it to UTF-8, with U+FFFD for
//    each unpaired surrogate (page script can post such strings; the call is still read,
//    and answered, instead of being dropped).
//  - `read_web_message(source, text)`: the page address for the core (the source address as
//    the engine reports it; the local origin's is `localapp://host/...` itself, and the core
//    alone decides what a source is allowed), the document's token and the call text; or, for
//    a text that does not start with a token (1 to 64 ASCII letters and digits) and a line
//    feed, the reason to refuse it (kNoToken).
//  - `answer_message(token, answer)`: what the host posts for an answer to that document.
//  - `refusal_answer(reason)`: the answer text for a message that names no call the host could
//    answer (not a string, no token, or no call id): {"id":null,"ok":false,"error":<reason>},
//    posted under the caller's token, or the empty one where none could be read; the transport
//    writes such a refusal to the page's console.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace host::win32 {

struct WebMessage {
    std::string page_url;
    std::string token;
    std::string call;
};

[[nodiscard]] std::string utf16_to_utf8_lenient(std::wstring_view text);
[[nodiscard]] std::expected<WebMessage, std::string_view> read_web_message(std::wstring_view source,
                                                                          std::wstring_view text);
[[nodiscard]] std::string answer_message(std::string_view token, std::string_view answer);
[[nodiscard]] std::string refusal_answer(std::string_view reason);

inline constexpr std::string_view kNotAString =
    "bridge message rejected: a call is posted as one string, the call text";
inline constexpr std::string_view kNoToken =
    "bridge message rejected: not \"<document token>\\n<call text>\"";

}  // namespace host::win32
