/*
 * Checks the HTML page shown when the app's address cannot be loaded. The page is built from the
 * failed address and the kind of error, and the tests search the finished text for the sentence,
 * the retry link and its script. They also check that address text is escaped for HTML and not
 * treated as template input.
 */
#include "load_error_page.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using host::LoadError;

// A bad address marks the test as failed and yields an empty `Url`, so the missing value is not
// dereferenced.
host::url::Url parse(const char* text) {
    auto parsed = host::url::parse(text);
    EXPECT_TRUE(parsed) << text;
    return parsed ? *parsed : host::url::Url{};
}

TEST(LoadErrorPage, SaysWhatHappenedToWhichHostInGerman) {
    struct Case {
        LoadError error;
        const char* sentence;
    };
    const Case cases[] = {
        {LoadError::unreachable, "Der Server \u201Eadmin.kalmora.de\u201C ist nicht erreichbar."},
        {LoadError::name_not_resolved,
         "Die Adresse \u201Eadmin.kalmora.de\u201C wurde nicht gefunden."},
        {LoadError::timed_out, "Der Server \u201Eadmin.kalmora.de\u201C antwortet nicht."},
        {LoadError::untrusted_certificate,
         "Das Zertifikat von \u201Eadmin.kalmora.de\u201C ist nicht vertrauensw\u00FCrdig."},
    };
    for (const auto& c : cases) {
        const std::string page =
            kalmora::load_error_page(parse("https://admin.kalmora.de/berichte?a=1&b=2"), c.error);
        EXPECT_NE(page.find("<html lang=\"de\">"), std::string::npos);
        EXPECT_NE(page.find(c.sentence), std::string::npos) << page;
        EXPECT_NE(page.find("href=\"https://admin.kalmora.de/berichte?a=1&amp;b=2\""),
                  std::string::npos);
        EXPECT_NE(page.find(">Erneut versuchen</a>"), std::string::npos);
        EXPECT_NE(page.find("location.replace(target)"), std::string::npos) << "the retry script";
        // No placeholder may be left unfilled. This check works only because the address used here
        // has no braces of its own.
        EXPECT_EQ(page.find("{{"), std::string::npos);
    }
}

TEST(LoadErrorPage, TextFromTheAddressIsEscapedAndNeverExpanded) {
    // A fragment keeps braces and quotes as they are.
    const std::string page = kalmora::load_error_page(
        parse("https://admin.kalmora.de/#{{script}}'{{message}}"), LoadError::unreachable);
    EXPECT_NE(page.find("href=\"https://admin.kalmora.de/#{{script}}&#39;{{message}}\""),
              std::string::npos)
        << page;
    // The quote must appear only as `&#39;`; a raw one before the braces would mean that the
    // address got in unescaped somewhere.
    EXPECT_EQ(page.find("'{{message}}"), std::string::npos);
}

}  // namespace
