/*
 * Checks how image_from_args reads an RGBA image from JSON arguments. Pixels may come as an array
 * of numbers or as base64 text, and both end up as the same byte vector with a width and a height.
 * Bad input comes back as an error text that names the offending argument, so the tests compare
 * messages as well as success.
 */
#include <gtest/gtest.h>

#include "core/facilities/image_data.hpp"

namespace f = host::facilities;
using nlohmann::json;

TEST(ImageData, AcceptsByteArraysAndBase64) {
    // Four bytes make a pixel, so a 2x1 image needs 2 * 1 * 4 = 8 values.
    auto from_array =
        f::image_from_args(json{{"rgba", {1, 2, 3, 255, 0, 0, 0, 0}}, {"width", 2}, {"height", 1}});
    ASSERT_TRUE(from_array) << from_array.error();
    EXPECT_EQ(from_array->width, 2u);
    EXPECT_EQ(from_array->height, 1u);
    EXPECT_EQ(from_array->rgba, (std::vector<std::uint8_t>{1, 2, 3, 255, 0, 0, 0, 0}));

    // Eight base64 characters with two padding signs carry four bytes, just enough for one pixel.
    auto from_text = f::image_from_args(json{{"rgba", "AQID/w=="}, {"width", 1}, {"height", 1}});
    ASSERT_TRUE(from_text) << from_text.error();
    EXPECT_EQ(from_text->rgba, (std::vector<std::uint8_t>{1, 2, 3, 255}));
}

TEST(ImageData, RejectsBadInputWithClearErrors) {
    // The sizes are judged before the pixel data: the rows with width 0 or 16385 also have an
    // empty rgba, yet the message is about the width. The length must match exactly, so both 3 and
    // 5 bytes are refused for a 1x1 image. Byte errors give the zero-based position, which makes
    // 256 in {1, 2, 256, 4} rgba[2].
    const struct {
        json args;
        const char* message;
    } cases[] = {
        {json::array(), "image: arguments must be an object"},
        {json{{"rgba", json::array()}, {"height", 1}}, "image: missing width"},
        {json{{"rgba", json::array()}, {"width", 1}}, "image: missing height"},
        {json{{"width", 1}, {"height", 1}}, "image: missing rgba"},
        {json{{"rgba", json::array()}, {"width", 0}, {"height", 1}},
         "image: width must be greater than 0"},
        {json{{"rgba", json::array()}, {"width", 1}, {"height", -3}},
         "image: height must be greater than 0"},
        {json{{"rgba", json::array()}, {"width", 1.5}, {"height", 1}},
         "image: width must be an integer"},
        {json{{"rgba", json::array()}, {"width", "1"}, {"height", 1}},
         "image: width must be an integer"},
        {json{{"rgba", json::array()}, {"width", 16385}, {"height", 1}},
         "image: width must be at most 16384"},
        {json{{"rgba", {1, 2, 3}}, {"width", 1}, {"height", 1}},
         "image: rgba has 3 bytes, 1x1 RGBA needs 4"},
        {json{{"rgba", {1, 2, 3, 4, 5}}, {"width", 1}, {"height", 1}},
         "image: rgba has 5 bytes, 1x1 RGBA needs 4"},
        {json{{"rgba", {1, 2, 256, 4}}, {"width", 1}, {"height", 1}},
         "image: rgba[2] is not a byte (0..255)"},
        {json{{"rgba", {1, -1, 2, 4}}, {"width", 1}, {"height", 1}},
         "image: rgba[1] is not a byte (0..255)"},
        {json{{"rgba", {1, "x", 2, 4}}, {"width", 1}, {"height", 1}},
         "image: rgba[1] is not a byte (0..255)"},
        {json{{"rgba", 7}, {"width", 1}, {"height", 1}},
         "image: rgba must be an array of bytes or a base64 text"},
    };
    for (const auto& c : cases) {
        auto got = f::image_from_args(c.args);
        ASSERT_FALSE(got) << c.args.dump();
        EXPECT_EQ(got.error(), c.message) << c.args.dump();
    }
    // One padding sign short of the text accepted above. Only the start of the message is
    // compared, because the rest gives the decoder's own reason.
    auto bad64 = f::image_from_args(json{{"rgba", "AQID/w="}, {"width", 1}, {"height", 1}});
    ASSERT_FALSE(bad64);
    EXPECT_TRUE(bad64.error().starts_with("image: rgba is not valid base64: ")) << bad64.error();
}

TEST(ImageData, HugeSizesDoNotOverflowTheLengthCheck) {
    // 16384*16384*4 overflows 32 bits; the check must still compare exactly.
    auto got =
        f::image_from_args(json{{"rgba", {0, 0, 0, 0}}, {"width", 16384}, {"height", 16384}});
    ASSERT_FALSE(got);
    // Both sizes are the largest accepted, so the request passes the size checks and is refused
    // for its length.
    EXPECT_EQ(got.error(), "image: rgba has 4 bytes, 16384x16384 RGBA needs 1073741824");
}
