/*
 * Checks the icon files at byte level, without an image library. Small readers pull integers out
 * of the raw bytes; the ICO test follows each directory entry to its embedded PNG and compares the
 * entry with that PNG's own header. The remaining tests check the sizes of the separate PNGs and
 * the opacity of the raw RGBA icon.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "test_files.hpp"

namespace {

using shell_test::read_source_file;

// These readers do no bounds checks, so callers must first make sure that the bytes exist. ICO
// fields are little-endian and PNG fields big-endian: bytes 01 02 03 04 read as 0x04030201 with
// `le32` and as 0x01020304 with `be32`.
std::uint32_t le16(const std::string& b, std::size_t at) {
    return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}
std::uint32_t le32(const std::string& b, std::size_t at) {
    return le16(b, at) | le16(b, at + 2) << 16;
}
std::uint32_t be32(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
    return v;
}

struct PngHeader {
    std::uint32_t width, height;
    int bit_depth, color_type;
};

// The IHDR of a PNG stream; fails the test when `png` is no PNG.
PngHeader png_header(const std::string& png) {
    static const std::string signature("\x89PNG\r\n\x1a\n", 8);
    // The signature takes 8 bytes and the IHDR chunk 25 (length, type, 13 bytes of data,
    // checksum), hence 33. The data starts at offset 16.
    EXPECT_GE(png.size(), 33u);
    EXPECT_EQ(png.substr(0, 8), signature);
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    if (png.size() < 33) return {};
    return {be32(png, 16), be32(png, 20), static_cast<unsigned char>(png[24]),
            static_cast<unsigned char>(png[25])};
}

TEST(Icons, IcoHoldsSixPngImagesInOrder) {
    const std::string ico = read_source_file("config/icons/icon.ico");
    ASSERT_GE(ico.size(), 6u);
    EXPECT_EQ(le16(ico, 0), 0u);  // reserved
    EXPECT_EQ(le16(ico, 2), 1u);  // icon, not cursor
    ASSERT_EQ(le16(ico, 4), 6u);
    // The order matters as well as the set: the 32-pixel image must come first, because the
    // default window icon is compared with the first entry.
    const std::vector<std::uint32_t> sizes = {32, 16, 24, 48, 64, 256};
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        SCOPED_TRACE("image " + std::to_string(i));
        // A 6-byte header is followed by entries of 16 bytes, so image 2 has its entry at 6 + 32 =
        // 38.
        const std::size_t entry = 6 + 16 * i;
        ASSERT_LE(entry + 16, ico.size());
        const auto dir_w = static_cast<unsigned char>(ico[entry]);
        const auto dir_h = static_cast<unsigned char>(ico[entry + 1]);
        // The directory stores each side in one byte, where 0 stands for 256.
        EXPECT_EQ(dir_w == 0 ? 256u : dir_w, sizes[i]);
        EXPECT_EQ(dir_h == 0 ? 256u : dir_h, sizes[i]);
        EXPECT_EQ(le16(ico, entry + 6), 32u);  // bits per pixel
        const std::uint32_t length = le32(ico, entry + 8);
        const std::uint32_t offset = le32(ico, entry + 12);
        // Widening before the addition keeps the sum of two 32-bit values from wrapping where
        // `size_t` has 64 bits.
        ASSERT_LE(std::size_t{offset} + length, ico.size());
        const PngHeader h = png_header(ico.substr(offset, length));
        EXPECT_EQ(h.width, sizes[i]);
        EXPECT_EQ(h.height, sizes[i]);
        EXPECT_EQ(h.bit_depth, 8);
        EXPECT_EQ(h.color_type, 6);  // RGBA
    }
}

TEST(Icons, PackagingPngsHaveTheirSizes) {
    const std::vector<std::pair<std::string, std::uint32_t>> files = {
        {"config/icons/32x32.png", 32},
        {"config/icons/128x128.png", 128},
        {"config/icons/128x128@2x.png", 256}};
    for (const auto& [file, size] : files) {
        SCOPED_TRACE(file);
        const PngHeader h = png_header(read_source_file(file));
        EXPECT_EQ(h.width, size);
        EXPECT_EQ(h.height, size);
    }
}

TEST(Icons, DefaultWindowIconIsOpaque32x32Rgba) {
    const std::string rgba = read_source_file("config/icons/32x32.rgba");
    ASSERT_EQ(rgba.size(), 32u * 32u * 4u);
    std::size_t transparent = 0;
    // Alpha is the fourth byte of each pixel, at 3, 7, 11 and so on. Counting gives one failure
    // with a total instead of one per pixel.
    for (std::size_t i = 3; i < rgba.size(); i += 4)
        transparent += static_cast<unsigned char>(rgba[i]) != 255;
    EXPECT_EQ(transparent, 0u);
}

}  // namespace
