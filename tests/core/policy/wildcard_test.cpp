/*
 * Checks the pattern matcher with a table of pattern, text and expected result: a star stands for
 * any run of characters, also an empty one or one with slashes, and the rest must match exactly.
 */
#include "core/policy/wildcard.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Wildcard, MatchesTheWholeTextCaseSensitively) {
    struct Case {
        std::string pattern;
        std::string text;
        bool match;
    };
    // The rows with 5000 letters would keep a matcher that tries each split between the stars busy
    // practically forever. The rows with a NUL need explicit lengths, or the literal would end at
    // `n`.
    const Case cases[] = {
        {"main", "main", true},
        {"main", "Main", false},
        {"main", "main2", false},
        {"main", "xmain", false},
        {"main", "", false},
        {"", "", true},
        {"", "a", false},
        {"*", "", true},
        {"*", "any/thing with/slashes", true},
        {"a*b", "ab", true},
        {"a*b", "a/x/b", true},
        {"a*b", "axbc", false},
        {"*b*", "abc", true},
        {"a**", "a", true},
        {"win-*", "win-1", true},
        {"win-*", "win", false},
        {"https://*", "https://x/y?z#f", true},
        {"https://*", "https://", true},
        {"https://*", "HTTPS://x", false},
        {"https://*", " https://x", false},
        {"*.de", "a.de.evil", false},
        {"a*a*a*a*a*a*b", std::string(5000, 'a'), false},
        {"a*a*a*a*a*a*b", std::string(5000, 'a') + "b", true},
        {std::string("n\0l", 3), std::string("n\0l", 3), true},
        {std::string("n\0l", 3), "n", false},
    };
    for (const auto& c : cases) {
        // Cuts the text to 40 characters so that the long rows stay readable in a failure.
        EXPECT_EQ(host::policy::wildcard_match(c.pattern, c.text), c.match)
            << "pattern \"" << c.pattern << "\" text \"" << c.text.substr(0, 40) << "\"";
    }
}

}  // namespace
