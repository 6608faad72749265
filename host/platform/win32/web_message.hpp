// The bridge's messages on WebView2, as the host reads them. Pure.
//
// Wire format: the page's transport (host/scripts/webview2_transport.js) posts each call text
// alone as one string web message, and the host posts each answer text back alone as one
// string web message. The calling document's address is never part of the message: it is the
// address the engine reports as the message's source (the top-level document that posted it).
//
// Contract:
//  - `utf16_to_utf8_lenient(text)`: UTF-16 as the engine hands it to UTF-8, with U+FFFD for
//    each unpaired surrogate (page script can post such strings; the call is still read,
//    and answered, instead of being dropped).
//  - `read_web_message(source, text)`: the page address for the core (the source address as
//    the engine reports it; the local origin's is `localapp://host/...` itself, and the core
//    alone decides what a source is allowed) and the call text.
//  - `refusal_answer(reason)`: the answer text for a message that names no call the host could
//    answer (not a string, or no call id): {"id":null,"ok":false,"error":<reason>}; the
//    transport writes such a refusal to the page's console.
#pragma once

#include <string>
#include <string_view>

namespace host::win32 {

struct WebMessage {
    std::string page_url;
    std::string call;
};

[[nodiscard]] std::string utf16_to_utf8_lenient(std::wstring_view text);
[[nodiscard]] WebMessage read_web_message(std::wstring_view source, std::wstring_view text);
[[nodiscard]] std::string refusal_answer(std::string_view reason);

inline constexpr std::string_view kNotAString =
    "bridge message rejected: a call is posted as one string, the call text";

}  // namespace host::win32
