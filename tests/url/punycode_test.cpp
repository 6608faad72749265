// Punycode: the sample strings of RFC 3492 (section 7.1) both ways, and the inputs that
// decoding must refuse.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "url/punycode.hpp"
#include "url/utf8.hpp"

namespace {

struct Sample {
    const char* what;
    const char* unicode;  // UTF-8
    const char* encoded;
};

// The encoded form has no `xn--` prefix. Basic code points are copied first in their own case,
// followed by a hyphen as delimiter and then the digits for the rest. That is why `-> $1.00 <-`
// merely gains one more hyphen, and why samples without basic code points have no delimiter. When
// decoding, the last hyphen counts, so earlier ones remain text.
const Sample kSamples[] = {
    {"Arabic (Egyptian)",
     "\u0644\u064A\u0647\u0645\u0627\u0628\u062A\u0643\u0644\u0645\u0648\u0634\u0639\u0631\u0628"
     "\u064A\u061F",
     "egbpdaj6bu4bxfgehfvwxn"},
    {"Chinese (simplified)", "\u4ED6\u4EEC\u4E3A\u4EC0\u4E48\u4E0D\u8BF4\u4E2D\u6587",
     "ihqwcrb4cv8a8dqg056pqjye"},
    {"Chinese (traditional)", "\u4ED6\u5011\u7232\u4EC0\u9EBD\u4E0D\u8AAA\u4E2D\u6587",
     "ihqwctvzc91f659drss3x8bo0yb"},
    {"Czech, mixed case basic code points", "Pro\u010Dprost\u011Bnemluv\u00ED\u010Desky",
     "Proprostnemluvesky-uyb24dma41a"},
    {"Japanese with digits and Latin", "3\u5E74B\u7D44\u91D1\u516B\u5148\u751F",
     "3B-ww4c5e180e575a65lsy2b"},
    {"hyphens among the basic code points", "\u5B89\u5BA4\u5948\u7F8E\u6075-with-SUPER-MONKEYS",
     "-with-SUPER-MONKEYS-pc58ag80a8qai00g7n9n"},
    {"Japanese kana", "\u305D\u306E\u30B9\u30D4\u30FC\u30C9\u3067", "d9juau41awczczp"},
    {"basic code points only", "-> $1.00 <-", "-> $1.00 <--"},
    {"outside the BMP", "\U0001F600", "e28h"},
};

class PunycodeSample : public ::testing::TestWithParam<Sample> {};

TEST_P(PunycodeSample, EncodesAndDecodes) {
    const Sample& s = GetParam();
    const std::u32string unicode = host::url::utf8::decode(s.unicode);
    // Comparing optionals makes a refused conversion an ordinary mismatch instead of an access to
    // a missing value.
    EXPECT_EQ(host::url::punycode_encode(unicode), std::optional<std::string>(s.encoded));
    EXPECT_EQ(host::url::punycode_decode(s.encoded), std::optional<std::u32string>(unicode));
}

INSTANTIATE_TEST_SUITE_P(Rfc3492, PunycodeSample, ::testing::ValuesIn(kSamples),
                         [](const ::testing::TestParamInfo<Sample>& info) {
                             return "sample_" + std::to_string(info.index);
                         });

// The case of a digit carries no meaning, so upper case gives the same text as the second sample.
// Copied basic code points, in contrast, keep their case.
TEST(Punycode, DecodesDigitsInEitherCase) {
    EXPECT_EQ(
        host::url::punycode_decode("IHQWCRB4CV8A8DQG056PQJYE"),
        std::optional<std::u32string>(U"\u4ED6\u4EEC\u4E3A\u4EC0\u4E48\u4E0D\u8BF4\u4E2D\u6587"));
}

// In `b` the digit has value 1, which is not below the first threshold of 1, so the number must go
// on, but the input ends. In the last row each 9 is the highest digit, 35, and the growing weights
// exceed the integer range.
TEST(Punycode, RefusesMalformedInput) {
    const char* const kMalformed[] = {
        "b",                       // ends inside a number
        "egbpdaj6bu4bxfgehfvwx!",  // not a digit
        "b\xC3\xBC-kva",           // non-basic code point before the delimiter
        "99999999999999",          // overflows
    };
    for (const char* text : kMalformed)
        EXPECT_FALSE(host::url::punycode_decode(text).has_value()) << text;
}

TEST(Punycode, RefusesCodePointsThatAreNotScalarValues) {
    // Both ends of the surrogate range and the first value above U+10FFFF. The encoder takes them,
    // which is how the test gets input for the decoder. `value_or("")` turns an encoder refusal
    // into an empty string, caught by the assertion.
    for (const char32_t c : {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}}) {
        const std::string encoded = host::url::punycode_encode(std::u32string(1, c)).value_or("");
        ASSERT_FALSE(encoded.empty());
        EXPECT_FALSE(host::url::punycode_decode(encoded).has_value()) << encoded;
    }
    // The highest valid code point must still survive the round trip, which pins the limit from
    // the other side.
    const std::string highest = host::url::punycode_encode(U"\U0010FFFF").value_or("");
    EXPECT_EQ(host::url::punycode_decode(highest), std::optional<std::u32string>(U"\U0010FFFF"));
}

}  // namespace
