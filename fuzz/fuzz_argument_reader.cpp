// Feeds arbitrary arguments and keys to the argument reader. Input: the key, a newline,
// then the arguments as JSON text; a first byte of 0x01 stands for a byte payload. Checks
// that the string reader yields exactly the stored string or an error naming key and
// command, and that every other reader yields a value of its kind or such an error, and
// never reads anything from a byte payload.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/bridge/argument_reader.hpp"
#include "core/bridge/invoke_message.hpp"

namespace {

void require(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    using namespace host::bridge;

    const bool bytes = !input.empty() && input.front() == '\x01';
    if (bytes) input.remove_prefix(1);
    const auto newline = input.find('\n');
    const std::string_view key = input.substr(0, newline);
    const std::string_view json_text =
        newline == std::string_view::npos ? std::string_view{} : input.substr(newline + 1);

    Arguments args = Bytes(json_text.begin(), json_text.end());
    if (!bytes) {
        if (!nesting_within(json_text, kMaxDepth)) return 0;
        auto parsed = nlohmann::json::parse(json_text, nullptr, false);
        if (parsed.is_discarded()) return 0;
        args = std::move(parsed);
    }

    const std::string prefix = "invalid args `" + std::string(key) + "` for command `cmd`: ";
    auto value = read_string_arg("cmd", key, args);
    if (value) {
        const auto& json = std::get<nlohmann::json>(args);
        require(json.is_object());
        const auto it = json.find(key);
        require(it != json.end() && it->is_string() && *value == it->get<std::string>());
    } else {
        require(value.error().rfind(prefix, 0) == 0);
        require(value.error().size() > prefix.size());
    }

    const auto refused = [&](const auto& r) {
        if (r) return false;
        require(r.error().rfind(prefix, 0) == 0 && r.error().size() > prefix.size());
        return true;
    };
    // The member the other readers saw, when they yielded a value.
    const nlohmann::json* member = nullptr;
    if (!bytes) {
        const auto& json = std::get<nlohmann::json>(args);
        if (json.is_object())
            if (const auto it = json.find(key); it != json.end()) member = &*it;
    }
    if (auto r = read_optional_string_arg("cmd", key, args); !refused(r))
        require(*r ? member && member->is_string() && **r == member->get<std::string>()
                   : !member || member->is_null());
    if (auto r = read_optional_int_arg("cmd", key, args); !refused(r))
        require(*r ? member && member->is_number() : !member || member->is_null());
    if (auto r = read_bool_arg("cmd", key, args); !refused(r))
        require(member && member->is_boolean() && *r == member->get<bool>());
    if (auto r = read_id_arg("cmd", key, args); !refused(r))
        require(member && member->is_number_integer());
    if (auto r = read_rid_arg("cmd", key, args); !refused(r)) require(member && *r > 0);
    if (auto r = read_object_arg("cmd", key, args); !refused(r))
        require(*r == member && member->is_object());
    return 0;
}
