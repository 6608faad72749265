/*
 * Checks that the raw RGBA window icon holds the same pixels as the first image in the ICO file.
 * That image is cut out through its directory entry, decoded with gdk-pixbuf and compared byte for
 * byte, so changing one file without the other fails here.
 */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "test_files.hpp"

namespace {

using shell_test::read_source_file;

// Decodes one PNG with gdk-pixbuf into tightly packed RGBA rows.
std::string decode_rgba(const std::string& png, int& width, int& height) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    EXPECT_TRUE(gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()),
                                        png.size(), nullptr));
    // Closing ends the input and completes the decoding, so it comes before the pixbuf is fetched.
    EXPECT_TRUE(gdk_pixbuf_loader_close(loader, nullptr));
    // The loader owns this pixbuf, so the pixels are copied out before the loader is released.
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    std::string out;
    if (pixbuf) {
        width = gdk_pixbuf_get_width(pixbuf);
        height = gdk_pixbuf_get_height(pixbuf);
        EXPECT_TRUE(gdk_pixbuf_get_has_alpha(pixbuf));
        // Rows may be padded: the stride steps from row to row, while only width * 4 bytes of each
        // are copied.
        const int stride = gdk_pixbuf_get_rowstride(pixbuf);
        const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
        for (int y = 0; y < height; ++y)
            out.append(reinterpret_cast<const char*>(pixels + static_cast<std::size_t>(y) * stride),
                       static_cast<std::size_t>(width) * 4);
    }
    g_object_unref(loader);
    return out;
}

TEST(IconPixels, DefaultWindowIconEqualsFirstIcoImage) {
    const std::string ico = read_source_file("config/icons/icon.ico");
    // 22 bytes are the 6-byte header and the first 16-byte entry.
    ASSERT_GE(ico.size(), 22u);
    auto le32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(ico[at + i]);
        return v;
    };
    const std::uint32_t length = le32(6 + 8);
    const std::uint32_t offset = le32(6 + 12);
    ASSERT_LE(std::size_t{offset} + length, ico.size());
    int width = 0, height = 0;
    const std::string first = decode_rgba(ico.substr(offset, length), width, height);
    EXPECT_EQ(width, 32);
    EXPECT_EQ(height, 32);
    const std::string rgba = read_source_file("config/icons/32x32.rgba");
    ASSERT_EQ(first.size(), rgba.size());
    // Compared as a bool, so a mismatch prints this message and not the raw pixels.
    EXPECT_TRUE(first == rgba) << "32x32.rgba differs from the first image of icon.ico";
}

}  // namespace
