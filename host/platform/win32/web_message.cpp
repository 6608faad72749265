/*
 * Splits an incoming message at its first line feed, converts the parts to UTF-8 only once the
 * token has passed its checks, and builds the text of outgoing messages. The functions share no
 * state, so they can be called in any order.
 */
#include "platform/win32/web_message.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "url/utf8.hpp"

namespace host::win32 {
namespace {

bool is_high(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

std::string utf16_to_utf8_lenient(std::wstring_view text) {
    constexpr char32_t kReplacement = 0xFFFD;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto unit = static_cast<char32_t>(static_cast<std::uint16_t>(text[i]));
        if (is_high(unit) && i + 1 < text.size()) {
            const auto next = static_cast<char32_t>(static_cast<std::uint16_t>(text[i + 1]));
            if (is_low(next)) {
                // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                url::utf8::append(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
                ++i;
                continue;
            }
        }
        // A high unit without a low one after it is replaced alone; the next unit still gets its
        // own turn.
        url::utf8::append(out, is_high(unit) || is_low(unit) ? kReplacement : unit);
    }
    return out;
}

std::expected<WebMessage, std::string_view> read_web_message(std::wstring_view source,
                                                             std::wstring_view text) {
    constexpr std::size_t kLongestToken = 64;
    const std::size_t split = text.find(L'\n');
    // The line feed's index is the token's length, so 64 passes and 65 is refused.
    if (split == std::wstring_view::npos || split == 0 || split > kLongestToken)
        return std::unexpected(kNoToken);
    const std::wstring_view token = text.substr(0, split);
    const auto alphanumeric = [](wchar_t c) {
        return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
    };
    if (!std::ranges::all_of(token, alphanumeric)) return std::unexpected(kNoToken);
    // Later line feeds stay in the call text, which is empty when nothing follows the first.
    return WebMessage{utf16_to_utf8_lenient(source), utf16_to_utf8_lenient(token),
                      utf16_to_utf8_lenient(text.substr(split + 1))};
}

std::string answer_message(std::string_view token, std::string_view answer) {
    std::string message;
    message.reserve(token.size() + 1 + answer.size());
    message.append(token).append(1, '\n').append(answer);
    return message;
}

std::string refusal_answer(std::string_view reason) {
    // Written by hand so that the members keep the order of every other answer.
    const nlohmann::json error(reason);
    // With the replace handler, invalid UTF-8 in the reason becomes U+FFFD; the default handler
    // would throw.
    return R"({"id":null,"ok":false,"error":)" +
           error.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "}";
}

}  // namespace host::win32
