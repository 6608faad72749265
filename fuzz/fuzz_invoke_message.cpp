// Feeds arbitrary text to the bridge's wire-format decoder, as a call and as what a transport
// posts (a head, a line feed, the call), and checks what a decoded call promises: a valid id,
// a non-empty command, and answers that encode to valid JSON.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "core/bridge/argument_reader.hpp"
#include "core/bridge/invoke_message.hpp"
#include "core/bridge/posted_call.hpp"

namespace {

void require(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    using namespace host::bridge;

    if (const auto posted = split_posted_call(text)) {
        require(posted->head.find('\n') == std::string_view::npos);
        require(posted->head.size() + 1 + posted->call.size() == text.size());
        (void)decode_invoke_message(posted->call);
    }

    auto message = decode_invoke_message(text);
    if (!message) {
        require(!message.error().message.empty());
        if (message.error().id) require(*message.error().id <= kMaxCallId);
        return 0;
    }
    require(message->id <= kMaxCallId);
    require(!message->command.empty());
    (void)read_string_arg(message->command, "title", message->args);

    const nlohmann::json value = std::holds_alternative<nlohmann::json>(message->args)
                                     ? std::get<nlohmann::json>(message->args)
                                     : nlohmann::json(nullptr);
    const auto resolved = nlohmann::json::parse(encode_resolve(message->id, value), nullptr, false);
    require(!resolved.is_discarded() && resolved["id"] == message->id);
    const auto rejected =
        nlohmann::json::parse(encode_reject(message->id, message->command), nullptr, false);
    require(!rejected.is_discarded() && rejected["ok"] == false);
    return 0;
}
