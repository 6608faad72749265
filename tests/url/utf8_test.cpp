#include "url/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace host::url;

// Each case: the bytes, whether they are well-formed, and the text with every maximal
// invalid subsequence replaced by one U+FFFD.
struct Case {
    std::string bytes;
    bool valid;
    std::string repaired;
};

TEST(Utf8, ValidityAndRepairByMaximalSubsequence) {
    const std::string r = "\xef\xbf\xbd";  // U+FFFD
    const std::vector<Case> cases = {
        {"", true, ""},
        {"plain", true, "plain"},
        {"\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf", true,
         "\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf"},
        {"\xef\xbf\xbd", true, "\xef\xbf\xbd"},  // U+FFFD itself is text
        {"a\xe2\x82", false, "a" + r},           // truncated: one error, not two
        {"\xe2\x82z", false, r + "z"},
        {"\xe0\x80\x80", false, r + r + r},  // overlong: the lead alone is the subsequence
        {"\xc0\xaf", false, r + r},
        {"\xed\xa0\x80", false, r + r + r},          // surrogate
        {"\xf4\x90\x80\x80", false, r + r + r + r},  // above U+10FFFF
        {"\x80", false, r},
        {"\xf8\x88\x80\x80\x80", false, r + r + r + r + r},
        {"\xf0\x9f\x98", false, r},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8::is_valid(c.bytes), c.valid) << testing::PrintToString(c.bytes);
        EXPECT_EQ(utf8::make_valid(c.bytes), c.repaired) << testing::PrintToString(c.bytes);
        EXPECT_EQ(utf8::encode(utf8::decode(c.bytes)), c.repaired);
    }
}

TEST(Utf8, NextScalarTellsAnErrorFromAStoredReplacementCharacter) {
    const std::string bytes = "\xef\xbf\xbd\xff";
    std::size_t pos = 0;
    EXPECT_EQ(utf8::next_scalar(bytes, pos), U'\uFFFD');
    EXPECT_EQ(pos, 3u);
    EXPECT_EQ(utf8::next_scalar(bytes, pos), std::nullopt);
    EXPECT_EQ(pos, 4u);
}

}  // namespace
