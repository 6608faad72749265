// Normalization Form C: composition, canonical ordering, Hangul syllables, composition
// exclusions and singletons, and the quick check that lets normalized text through as is.
#include <gtest/gtest.h>

#include <string>

#include "url/nfc.hpp"

namespace {

struct NfcCase {
    const char* what;
    std::u32string input;
    std::u32string nfc;
};

// Shows text as code points, for example `U+0041 U+0300`, because combining marks and their
// composed forms look alike in a failure message. The longest piece, a space, `U+`, eight hex
// digits and the terminator, takes 12 of the 16 bytes.
std::string hex(const std::u32string& text) {
    std::string out;
    for (const char32_t c : text) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%sU+%04X", out.empty() ? "" : " ",
                      static_cast<unsigned>(c));
        out += buffer;
    }
    return out;
}

// In the third row U+1E0A splits into D and a dot above (class 230). The dot below (class 220)
// sorts before it and composes with D to U+1E0C, leaving U+0307 over. For Hangul, U+11A8 is
// trailing consonant number 1, so U+AC00 becomes U+AC01; a syllable that already has a trailing
// consonant takes no second one.
const NfcCase kCases[] = {
    {"base and accent compose", U"A\u0300", U"\u00C0"},
    {"precomposed stays", U"\u00C0", U"\u00C0"},
    {"marks sorted by combining class, then composed", U"\u1E0A\u0323", U"\u1E0C\u0307"},
    {"marks sorted with no composite for the base", U"q\u0307\u0323", U"q\u0323\u0307"},
    {"second accent of the same class is blocked", U"a\u0301\u0301", U"\u00E1\u0301"},
    {"leading non-starter has nothing to compose with", U"\u0301a", U"\u0301a"},
    {"Hangul leading consonant and vowel", U"\u1100\u1161", U"\uAC00"},
    {"Hangul leading consonant, vowel and trailing consonant", U"\u1100\u1161\u11A8", U"\uAC01"},
    {"Hangul syllable and trailing consonant", U"\uAC00\u11A8", U"\uAC01"},
    {"Hangul syllable with trailing consonant stays", U"\uAC01\u11A8", U"\uAC01\u11A8"},
    {"composition exclusion stays decomposed", U"\u0958", U"\u0915\u093C"},
    {"excluded pair does not compose", U"\u0915\u093C", U"\u0915\u093C"},
    {"singleton Angstrom sign", U"\u212B", U"\u00C5"},
    {"singleton Ohm sign", U"\u2126", U"\u03A9"},
    {"non-starter decomposition", U"\u0344", U"\u0308\u0301"},
    {"two-step composition outside the BMP", U"\U00016D63\U00016D67\U00016D67", U"\U00016D6A"},
    {"composite whose decomposition composes backwards", U"\U00016D63\U00016D68", U"\U00016D6A"},
    {"ASCII", U"example-123", U"example-123"},
    {"empty", U"", U""},
};

class Nfc : public ::testing::TestWithParam<NfcCase> {};

TEST_P(Nfc, NormalizesAndRecognizesTheResult) {
    const NfcCase& c = GetParam();
    const std::u32string got = host::url::to_nfc(c.input);
    EXPECT_EQ(hex(got), hex(c.nfc));
    EXPECT_TRUE(host::url::is_nfc(c.nfc));
    // `is_nfc` must give an exact answer for the input: true precisely when normalizing would
    // change nothing.
    EXPECT_EQ(host::url::is_nfc(c.input), c.input == c.nfc);
}

INSTANTIATE_TEST_SUITE_P(Cases, Nfc, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<NfcCase>& info) {
                             return "case_" + std::to_string(info.index);
                         });

}  // namespace
