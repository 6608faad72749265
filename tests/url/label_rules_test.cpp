// The label rules of domain to ASCII that the web-platform-tests data does not reach on its
// own: the bidi rule and the joiner rules one label at a time, and the strict form (hyphens,
// STD3 ASCII, DNS lengths), which the URL parser never asks for.
#include <gtest/gtest.h>

#include <string>

#include "url/bidi_rule.hpp"
#include "url/host.hpp"
#include "url/joiner_rule.hpp"

namespace {

// A label, already decoded to code points, and the verdict expected of the rule under test. `what`
// is printed when a case fails.
struct LabelCase {
    const char* what;
    std::u32string label;
    bool satisfies;
};

// gtest accepts just letters, digits and underscores in parameter names, so the readable
// descriptions cannot serve and the index is used.
std::string case_name(std::size_t index) {
    return "case_" + std::to_string(index);
}

const LabelCase kBidiCases[] = {
    {"empty", U"", true},
    {"left-to-right letters", U"abc", true},
    {"left-to-right ending in a digit", U"a1", true},
    {"left-to-right ending in a hyphen", U"a-", false},
    {"left-to-right with a right-to-left letter", U"a\u05D0", false},
    {"starts with a digit", U"1\u05D0", false},
    {"Hebrew letters", U"\u05D0\u05D1", true},
    {"right-to-left ending in a mark", U"\u05D0\u05B7", true},
    {"right-to-left ending in a hyphen", U"\u05D0-", false},
    {"right-to-left with a Latin letter", U"\u05D0a\u05D1", false},
    {"Arabic letter and Arabic-Indic digit", U"\u0627\u0661", true},
    {"European and Arabic-Indic digits together", U"\u06271\u0661", false},
    {"Arabic letter and European digit", U"\u06271", true},
    {"only marks", U"\u05B7", false},
};

class BidiRule : public ::testing::TestWithParam<LabelCase> {};

TEST_P(BidiRule, AcceptsOnlyWellFormedLabels) {
    const LabelCase& c = GetParam();
    EXPECT_EQ(host::url::satisfies_bidi_rule(c.label), c.satisfies) << c.what;
}

// Turns each row into a test of its own, so one failing label does not hide the others.
INSTANTIATE_TEST_SUITE_P(Cases, BidiRule, ::testing::ValuesIn(kBidiCases),
                         [](const auto& info) { return case_name(info.index); });

// This question comes before the rule itself: does the label make the domain a bidi domain? An
// Arabic-Indic digit is enough without any right-to-left letter, as in `1` followed by U+0661,
// whereas European digits and hyphens are not.
TEST(BidiRule, RightToLeftLettersAndArabicDigitsMakeABidiDomain) {
    EXPECT_FALSE(host::url::is_bidi_domain_label(U"abc-123"));
    EXPECT_TRUE(host::url::is_bidi_domain_label(U"a\u05D0"));
    EXPECT_TRUE(host::url::is_bidi_domain_label(U"\u0627"));
    EXPECT_TRUE(host::url::is_bidi_domain_label(U"1\u0661"));
}

// ZWJ (U+200D) needs a virama, here U+094D, directly before it. ZWNJ (U+200C) is also allowed
// between letters that join towards it from both sides, with transparent marks such as U+064E
// skipped. U+0627 joins just to the letter before it, so it fails on the left side of a ZWNJ.
const LabelCase kJoinerCases[] = {
    {"no joiners", U"abc", true},
    {"ZWJ after a virama", U"\u0915\u094D\u200D\u0937", true},
    {"ZWJ after a letter", U"a\u200Db", false},
    {"ZWJ at the start", U"\u200D\u0915", false},
    {"ZWNJ after a virama", U"\u0915\u094D\u200C\u0937", true},
    {"ZWNJ between dual-joining letters", U"\u0628\u200C\u0628", true},
    {"ZWNJ with transparent marks around it", U"\u0628\u064E\u200C\u064E\u0628", true},
    {"ZWNJ after a right-joining letter", U"\u0627\u200C\u0628", false},
    {"ZWNJ before a left-joining only context", U"\u0628\u200Ca", false},
    {"ZWNJ at the end", U"\u0628\u200C", false},
    {"ZWNJ alone", U"\u200C", false},
};

class JoinerRules : public ::testing::TestWithParam<LabelCase> {};

TEST_P(JoinerRules, AllowJoinersOnlyInContext) {
    const LabelCase& c = GetParam();
    EXPECT_EQ(host::url::satisfies_joiner_rules(c.label), c.satisfies) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, JoinerRules, ::testing::ValuesIn(kJoinerCases),
                         [](const auto& info) { return case_name(info.index); });

// Expected output of the same domain in both modes; the domain is a `std::string` because some
// rows build theirs by repetition.
struct StrictCase {
    std::string domain;
    const char* strict;   // nullptr: failure
    const char* relaxed;  // nullptr: failure
};

// The strict failures come from one check at a time: the underscore, a hyphen at either end,
// hyphens in third and fourth place, a label of 64 bytes where 63 still passes, and an empty label
// in the middle. A single trailing dot is accepted. In `xn----dha` the prefix is followed by the
// label's own hyphen, the Punycode delimiter and the digits `dha`; the strict form refuses it for
// the hyphen ending the decoded label.
const StrictCase kStrictCases[] = {
    {"B\u00FCcher.example", "xn--bcher-kva.example", "xn--bcher-kva.example"},
    {"a_b.example", nullptr, "a_b.example"},
    {"-ab.example", nullptr, "-ab.example"},
    {"ab-.example", nullptr, "ab-.example"},
    {"ab--c.example", nullptr, "ab--c.example"},
    {"\u00FC-.example", nullptr, "xn----dha.example"},
    {std::string(63, 'a') + ".example",
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.example",
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.example"},
    {std::string(64, 'a') + ".example", nullptr,
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.example"},
    {"a..example", nullptr, "a..example"},
    {"example.", "example.", "example."},
};

TEST(DomainToAscii, StrictAddsHyphenStd3AndLengthChecks) {
    for (const StrictCase& c : kStrictCases) {
        SCOPED_TRACE(c.domain);
        for (const bool strict : {true, false}) {
            const char* want = strict ? c.strict : c.relaxed;
            const auto got = host::url::domain_to_ascii(c.domain, strict);
            if (want == nullptr) {
                // `*got` is read just when this expectation fails, that is, when a value is
                // present.
                EXPECT_FALSE(got.has_value()) << (strict ? "strict: " : "relaxed: ") << *got;
            } else {
                ASSERT_TRUE(got.has_value()) << (strict ? "strict" : "relaxed");
                EXPECT_EQ(*got, want);
            }
        }
    }
}

}  // namespace
