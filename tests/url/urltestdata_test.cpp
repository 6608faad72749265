// Conformance: every case of the web-platform-tests urltestdata.json (successes with all
// components, failures, cases with and without a base URL). The file can be replaced
// with another one in the same format through $KALMORA_URLTESTDATA.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "url/url.hpp"
#include "wpt_data.hpp"

namespace {

// Runs each object of a JSON array as one test: the input is parsed, against a base if the case
// has one, and the outcome is compared with the expected failure or the expected components. The
// base is parsed first, because its failure counts as the failure of the whole case. A successful
// result is finally parsed again from its own href to show that serialization is stable. Unusable
// data yields one null case, which is reported as skipped.
struct UrlCase {
    std::size_t index = 0;
    nlohmann::json data;  // null: the data file is absent
};

void PrintTo(const UrlCase& c, std::ostream* os) {
    *os << c.data.dump();
}

std::string data_path() {
    return kalmora::tests::wpt_file("KALMORA_URLTESTDATA", "urltestdata.json");
}

std::vector<UrlCase> load_cases() {
    std::vector<UrlCase> cases;
    const auto json = kalmora::tests::load_wpt_json(data_path());
    if (!json || !json->is_array()) return {UrlCase{}};
    // The index is taken before filtering, so a test name still points at the element's place in
    // the file.
    for (std::size_t i = 0; i < json->size(); ++i)
        if ((*json)[i].is_object()) cases.push_back(UrlCase{i, (*json)[i]});
    if (cases.empty()) return {UrlCase{}};
    return cases;
}

class UrlTestData : public ::testing::TestWithParam<UrlCase> {};

TEST_P(UrlTestData, MatchesExpectation) {
    const UrlCase& test_case = GetParam();
    if (test_case.data.is_null()) GTEST_SKIP() << "WPT data missing: no usable " << data_path();
    const auto& data = test_case.data;
    const std::string input = data.at("input").get<std::string>();
    SCOPED_TRACE("input: " + data.at("input").dump() +
                 " base: " + data.value("base", nlohmann::json()).dump());

    // Declared outside the branch because parse() receives a pointer to it below, so it has to
    // live until that call.
    std::optional<host::url::Url> base;
    // A bad base is only recorded here, since a case may expect exactly that failure.
    bool base_failed = false;
    // A null base is treated like an absent one.
    if (data.contains("base") && data["base"].is_string()) {
        auto parsed_base = host::url::parse(data["base"].get<std::string>());
        if (parsed_base)
            base = *std::move(parsed_base);
        else
            base_failed = true;
    }
    // A failed base has to become an error of its own. Passing a null pointer instead would let an
    // absolute input parse and hide the failure.
    const auto url = base_failed ? std::expected<host::url::Url, host::url::ParseError>(
                                       std::unexpected(host::url::ParseError{"base"}))
                                 : host::url::parse(input, base ? &*base : nullptr);

    // The return matters: the lines below read keys with at(), which throws if a failure case does
    // not carry them.
    if (data.value("failure", false)) {
        EXPECT_FALSE(url.has_value()) << "parsed as " << (url ? url->href : std::string());
        return;
    }
    ASSERT_TRUE(url.has_value()) << "failed with " << url.error().name;
    EXPECT_EQ(url->href, data.at("href").get<std::string>());
    // href is a stored member, so it is checked against the serialization of the components.
    EXPECT_EQ(url->serialize(), url->href);
    // Of the values compared after a successful parse, only the origin may be absent from a case.
    if (data.contains("origin")) {
        EXPECT_EQ(url->origin(), data["origin"].get<std::string>());
    }
    EXPECT_EQ(url->protocol(), data.at("protocol").get<std::string>());
    EXPECT_EQ(url->username, data.at("username").get<std::string>());
    EXPECT_EQ(url->password, data.at("password").get<std::string>());
    EXPECT_EQ(url->host_api(), data.at("host").get<std::string>());
    EXPECT_EQ(url->hostname(), data.at("hostname").get<std::string>());
    EXPECT_EQ(url->port_api(), data.at("port").get<std::string>());
    EXPECT_EQ(url->pathname(), data.at("pathname").get<std::string>());
    EXPECT_EQ(url->search(), data.at("search").get<std::string>());
    EXPECT_EQ(url->hash(), data.at("hash").get<std::string>());

    // A serialization parses back to itself.
    const auto reparsed = host::url::parse(url->href);
    // No base is passed this time, so the href has to be absolute.
    ASSERT_TRUE(reparsed.has_value()) << "href does not parse: " << reparsed.error().name;
    EXPECT_EQ(reparsed->href, url->href);
}

INSTANTIATE_TEST_SUITE_P(Wpt, UrlTestData, ::testing::ValuesIn(load_cases()),
                         [](const ::testing::TestParamInfo<UrlCase>& info) {
                             return info.param.data.is_null()
                                        ? std::string("data_missing")
                                        : "case_" + std::to_string(info.param.index);
                         });

}  // namespace
