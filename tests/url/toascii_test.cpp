// Conformance: the web-platform-tests toascii.json cases (domain to ASCII as the URL
// parser and the host/hostname setters apply it), and optionally IdnaTestV2.json.
// Files can be replaced through $KALMORA_TOASCII and $KALMORA_IDNATEST.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "url/url.hpp"
#include "wpt_data.hpp"

namespace {

// Turns each object of a JSON array into one parameterized test and compares the host of the
// parsed URL with the expected ASCII form. load_cases runs before the tests do, so a case travels
// by value in the test parameter, and unusable data becomes a single null case that the test body
// skips. The first suite sends an input through the full parser and then through both setters; the
// second uses the parser alone, after encoding the characters that would end the host early.
struct HostCase {
    // Position in the JSON array, counting elements that are not objects, so case_7 is element 7
    // of the data file.
    std::size_t index = 0;
    nlohmann::json data;  // null: the data file is absent
};

// GoogleTest finds this function by argument-dependent lookup and uses it to show a parameter as
// JSON.
void PrintTo(const HostCase& c, std::ostream* os) {
    *os << c.data.dump();
}

std::vector<HostCase> load_cases(const char* env, const char* file) {
    std::vector<HostCase> cases;
    const auto json = kalmora::tests::load_wpt_json(kalmora::tests::wpt_file(env, file));
    // An empty list would leave the suite with no test that could report the missing data, so one
    // null case is returned.
    if (!json || !json->is_array()) return {HostCase{}};
    // Elements that are not objects are passed over without shifting later indexes: in an array of
    // one string and one object, the object keeps index 1.
    for (std::size_t i = 0; i < json->size(); ++i)
        if ((*json)[i].is_object()) cases.push_back(HostCase{i, (*json)[i]});
    if (cases.empty()) return {HostCase{}};
    return cases;
}

// Parameter names must be unique within a suite. The index ensures that, and data_missing can
// occur only as the single placeholder.
std::string case_name(const ::testing::TestParamInfo<HostCase>& info) {
    return info.param.data.is_null() ? std::string("data_missing")
                                     : "case_" + std::to_string(info.param.index);
}

host::url::Url parse_or_die(std::string_view text) {
    auto url = host::url::parse(text);
    if (!url) throw std::runtime_error("fixture URL does not parse");
    return *std::move(url);
}

// Parsing "https://<input>/x" and applying the host and hostname setters to
// "https://x/x": a failure leaves the setter's URL unchanged.
void check_host_case(const nlohmann::json& data, const std::string& input) {
    // at() throws when the key is absent, so a case without an output is not mistaken for one with
    // a null output, which demands rejection.
    const nlohmann::json& output = data.at("output");
    SCOPED_TRACE("input: " + data.at("input").dump() + " output: " + output.dump());

    // The fixed path reveals input that leaks out of the host: the pathname and href checks below
    // would then differ.
    const auto url = host::url::parse("https://" + input + "/x");
    if (output.is_null()) {
        EXPECT_FALSE(url.has_value()) << "parsed as " << (url ? url->href : std::string());
    } else {
        const std::string expected = output.get<std::string>();
        ASSERT_TRUE(url.has_value()) << "failed with " << url.error().name;
        EXPECT_EQ(url->host_api(), expected);
        EXPECT_EQ(url->hostname(), expected);
        EXPECT_EQ(url->pathname(), "/x");
        EXPECT_EQ(url->href, "https://" + expected + "/x");
    }

    // Each setter gets a fresh URL, so a change made by the first cannot hide a second one that
    // did nothing.
    for (const auto state : {host::url::State::Host, host::url::State::Hostname}) {
        SCOPED_TRACE(state == host::url::State::Host ? "host setter" : "hostname setter");
        auto target = parse_or_die("https://x/x");
        (void)host::url::parse_with_override(input, target, state);
        // The result of the override parse is discarded, so success or failure is judged by the
        // host that remains.
        const std::string got =
            state == host::url::State::Host ? target.host_api() : target.hostname();
        EXPECT_EQ(got, output.is_null() ? std::string("x") : output.get<std::string>());
        EXPECT_EQ(target.href, target.serialize());
    }
}

class ToAscii : public ::testing::TestWithParam<HostCase> {};

TEST_P(ToAscii, MatchesExpectation) {
    const auto& data = GetParam().data;
    // This check comes first because at() throws on a null value.
    if (data.is_null())
        GTEST_SKIP() << "WPT data missing: no usable "
                     << kalmora::tests::wpt_file("KALMORA_TOASCII", "toascii.json");
    check_host_case(data, data.at("input").get<std::string>());
}

INSTANTIATE_TEST_SUITE_P(Wpt, ToAscii,
                         ::testing::ValuesIn(load_cases("KALMORA_TOASCII", "toascii.json")),
                         case_name);

// IdnaTestV2 inputs may contain code points that end a host; they are percent-encoded
// so the whole input reaches the host parser, which decodes them again.
std::string encode_host_ending_code_points(const std::string& input) {
    std::string out;
    for (char ch : input) {
        // Working on single bytes is enough: the bytes of a multi-byte UTF-8 sequence are all 0x80
        // or above, so they reach the default branch unchanged. For example, "a:b/c" becomes
        // "a%3Ab%2Fc".
        switch (ch) {
            case ':':
                out += "%3A";
                break;
            case '/':
                out += "%2F";
                break;
            case '?':
                out += "%3F";
                break;
            case '#':
                out += "%23";
                break;
            // In an https URL a backslash ends the host just as a slash does.
            case '\\':
                out += "%5C";
                break;
            default:
                out.push_back(ch);
        }
    }
    return out;
}

class IdnaTest : public ::testing::TestWithParam<HostCase> {};

TEST_P(IdnaTest, MatchesExpectation) {
    const auto& data = GetParam().data;
    if (data.is_null())
        GTEST_SKIP() << "WPT data missing: no usable "
                     << kalmora::tests::wpt_file("KALMORA_IDNATEST", "IdnaTestV2.json");
    const std::string input = data.at("input").get<std::string>();
    if (input.empty()) GTEST_SKIP() << "an empty host cannot be written into a URL";
    const nlohmann::json& output = data.at("output");
    SCOPED_TRACE("input: " + data.at("input").dump() + " output: " + output.dump());
    const auto url = host::url::parse("https://" + encode_host_ending_code_points(input) + "/x");
    if (output.is_null()) {
        EXPECT_FALSE(url.has_value()) << "parsed as " << (url ? url->href : std::string());
    } else {
        ASSERT_TRUE(url.has_value()) << "failed with " << url.error().name;
        EXPECT_EQ(url->host_api(), output.get<std::string>());
        EXPECT_EQ(url->pathname(), "/x");
    }
}

INSTANTIATE_TEST_SUITE_P(Wpt, IdnaTest,
                         ::testing::ValuesIn(load_cases("KALMORA_IDNATEST", "IdnaTestV2.json")),
                         case_name);

}  // namespace
