// Raw RGBA images held for pages by the `image` facility.
//
// Contract: `image_from_args` reads {rgba, width, height} from a call's JSON arguments:
// `rgba` is an array of integers 0..255 or a standard base64 text; width and height are
// positive integers no larger than kMaxImageSide; the pixel data must hold exactly
// width*height*4 bytes (8-bit RGBA, rows top to bottom). Every failure comes back as a
// clear error text naming what is wrong. Pure; the host never decodes encoded images.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace host::facilities {

inline constexpr std::int64_t kMaxImageSide = 16384;

struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

[[nodiscard]] std::expected<RgbaImage, std::string> image_from_args(const nlohmann::json& args);

// The answer to "no image decoder": what `from_bytes` and `from_path` always answer.
std::string no_decoder_message(const char* command);

}  // namespace host::facilities
