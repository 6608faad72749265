// Lone UTF-16 surrogates in JSON test data become U+FFFD, as in a USVString.
#include <gtest/gtest.h>

#include "usv_json.hpp"

namespace {

TEST(UsvJson, LoneSurrogatesBecomeReplacementCharacters) {
    struct Case {
        const char* json;
        const char* value;
    } cases[] = {
        {R"(["a\ud800b"])",
         "a\xEF\xBF\xBD"
         "b"},
        {R"(["\udfff"])", "\xEF\xBF\xBD"},
        {R"(["\ud83d\udca9"])", "\xF0\x9F\x92\xA9"},  // a pair stays a pair
        {R"(["\ud83d\ud83d\udca9"])", "\xEF\xBF\xBD\xF0\x9F\x92\xA9"},
        {R"(["\\ud800"])", "\\ud800"},  // escaped backslash, no escape
        {R"(["\u00e9\"x"])", "\xC3\xA9\"x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const auto json = kalmora::tools::parse_usv_json(c.json);
        EXPECT_EQ(json.at(0).get<std::string>(), c.value);
    }
}

}  // namespace
