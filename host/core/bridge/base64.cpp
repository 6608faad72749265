/*
 * Decodes base64 text in one pass over groups of four characters, giving either the bytes or a
 * short error text. A 256-entry table, built at compile time, turns each character into its
 * six-bit value or -1. The padding count, taken once from the end of the text, decides how many
 * bytes the last group yields; empty text gives an empty vector.
 */
#include "core/bridge/base64.hpp"

#include <array>

namespace host::bridge {

namespace {

constexpr std::array<std::int8_t, 256> make_table() {
    std::array<std::int8_t, 256> t{};
    for (auto& v : t) v = -1;
    constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i) {
        t[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    }
    return t;
}

constexpr auto kTable = make_table();

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> base64_decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::unexpected("base64 length is not a multiple of 4");
    std::size_t padding = 0;
    // The size is a non-zero multiple of 4 here, so the second-last character exists.
    if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        const std::size_t data_chars = last ? 4 - padding : 4;
        std::uint32_t group = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            std::int8_t v = 0;
            if (j < data_chars) {
                v = kTable[static_cast<unsigned char>(text[i + j])];
                if (v < 0) return std::unexpected("invalid base64 character");
            } else if (text[i + j] != '=') {
                return std::unexpected("invalid base64 padding");
            }
            group = (group << 6) | static_cast<std::uint32_t>(v);
        }
        // For "TWE=" the values 19, 22, 4 and 0 make the group 0x4D6100; with three data
        // characters the bytes 0x4D and 0x61 are written, and the low byte must be zero.
        out.push_back(static_cast<std::uint8_t>(group >> 16));
        if (data_chars > 2) out.push_back(static_cast<std::uint8_t>(group >> 8));
        if (data_chars > 3) out.push_back(static_cast<std::uint8_t>(group));
        // Bits that fall into the padding must be zero, so each payload has one encoding.
        if ((data_chars == 2 && (group & 0xFFFF) != 0) ||
            (data_chars == 3 && (group & 0xFF) != 0)) {
            return std::unexpected("invalid base64 padding");
        }
    }
    return out;
}

}  // namespace host::bridge
