/*
 * Builds an RGBA image from JSON arguments, or says why it cannot. image_from_args checks the two
 * sides first, then turns `rgba` into bytes, and last compares the byte count with the sides, so
 * an image it returns has matching dimensions and data. The first failure ends the work, and its
 * text is passed on unchanged.
 */
#include "core/facilities/image_data.hpp"

#include "core/bridge/base64.hpp"

namespace host::facilities {
namespace {

// The limits are applied to the signed 64-bit value, so the final narrowing loses nothing: 16384
// passes, 16385 is refused.
[[nodiscard]] std::expected<std::uint32_t, std::string> read_side(const nlohmann::json& args,
                                                                  const char* key) {
    const auto it = args.find(key);
    if (it == args.end()) return std::unexpected(std::string("image: missing ") + key);
    if (!it->is_number_integer())
        return std::unexpected(std::string("image: ") + key + " must be an integer");
    const std::int64_t value = it->get<std::int64_t>();
    if (value <= 0)
        return std::unexpected(std::string("image: ") + key + " must be greater than 0");
    if (value > kMaxImageSide)
        return std::unexpected(std::string("image: ") + key + " must be at most " +
                               std::to_string(kMaxImageSide));
    return static_cast<std::uint32_t>(value);
}

// A text is decoded as a whole, while an array is checked element by element and the error names
// the first bad index.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> read_pixels(
    const nlohmann::json& value) {
    if (value.is_string()) {
        auto bytes = bridge::base64_decode(value.get_ref<const std::string&>());
        if (!bytes) return std::unexpected("image: rgba is not valid base64: " + bytes.error());
        return std::move(*bytes);
    }
    if (!value.is_array())
        return std::unexpected(
            std::string("image: rgba must be an array of bytes or a base64 text"));
    std::vector<std::uint8_t> out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const auto& v = value[i];
        // The type test must come first, because get throws on a value that is not a number. 255
        // passes; 256, -1 and 1.0 fail.
        if (!v.is_number_integer() || v.get<std::int64_t>() < 0 || v.get<std::int64_t>() > 255)
            return std::unexpected("image: rgba[" + std::to_string(i) + "] is not a byte (0..255)");
        out.push_back(static_cast<std::uint8_t>(v.get<std::int64_t>()));
    }
    return out;
}

}  // namespace

std::expected<RgbaImage, std::string> image_from_args(const nlohmann::json& args) {
    if (!args.is_object())
        return std::unexpected(std::string("image: arguments must be an object"));
    auto width = read_side(args, "width");
    if (!width) return std::unexpected(width.error());
    auto height = read_side(args, "height");
    if (!height) return std::unexpected(height.error());
    const auto it = args.find("rgba");
    if (it == args.end()) return std::unexpected(std::string("image: missing rgba"));
    auto pixels = read_pixels(*it);
    if (!pixels) return std::unexpected(pixels.error());
    // A 2x3 image needs 24 bytes. The largest allowed one needs 16384 * 16384 * 4 = 1073741824;
    // the 64-bit first operand keeps the whole product in 64 bits, even if the side limit is
    // raised.
    const std::uint64_t expected = std::uint64_t{*width} * *height * 4;
    if (pixels->size() != expected)
        return std::unexpected("image: rgba has " + std::to_string(pixels->size()) + " bytes, " +
                               std::to_string(*width) + "x" + std::to_string(*height) +
                               " RGBA needs " + std::to_string(expected));
    // The pixels are moved, not copied, since they can be as large as a gigabyte.
    return RgbaImage{*width, *height, std::move(*pixels)};
}

std::string no_decoder_message(const char* command) {
    return std::string("image.") + command +
           " is not supported: this host carries no image decoder; create images from raw RGBA "
           "with image.new";
}

}  // namespace host::facilities
