#include "app_address.hpp"

namespace kalmora {

bool is_valid_utf8(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        if (b0 < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        char32_t cp = 0;
        char32_t min = 0;
        if ((b0 & 0xE0) == 0xC0) {
            len = 2, cp = b0 & 0x1F, min = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            len = 3, cp = b0 & 0x0F, min = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            len = 4, cp = b0 & 0x07, min = 0x10000;
        } else {
            return false;  // a continuation byte or 0xF8..0xFF where a sequence must start
        }
        if (n - i < len) return false;
        for (std::size_t k = 1; k < len; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            if ((b & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (b & 0x3F);
        }
        // Overlong forms, UTF-16 surrogates and code points past U+10FFFF are not Unicode text.
        if (cp < min || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return false;
        i += len;
    }
    return true;
}

std::string_view address_source(const char* env_value) {
    if (env_value == nullptr) return kDefaultAppAddress;
    const std::string_view value(env_value);
    if (!is_valid_utf8(value)) return kDefaultAppAddress;
    return value;
}

std::expected<AppAddress, host::url::ParseError> resolve_app_address(const char* env_value) {
    auto parsed = host::url::parse(address_source(env_value));
    if (!parsed) return std::unexpected(parsed.error());
    AppAddress out;
    out.allowed_host = parsed->host ? parsed->host->serialized : std::string();
    out.url = std::move(*parsed);
    return out;
}

}  // namespace kalmora
