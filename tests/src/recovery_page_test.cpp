/*
 * Checks how the recovery page template is filled: first with small inline templates, then with
 * the real HTML file read from the source tree. Both go through `fill_recovery_page`, which
 * returns the finished text.
 */
#include "recovery_page.hpp"

#include <gtest/gtest.h>

#include "test_files.hpp"

namespace {

TEST(RecoveryPage, FillsEveryPlaceholderWithTheEscapedAddress) {
    struct Case {
        const char* page;
        const char* address;
        const char* expected;
    };
    // Covers repeated placeholders, a page without one, and an incomplete `{{address}`, which
    // stays as it is. Quotes, angle brackets and ampersands become entities, so an address cannot
    // end the `href` attribute it is placed in.
    const Case cases[] = {
        {"<a href=\"{{address}}\">", "https://admin.kalmora.de/",
         "<a href=\"https://admin.kalmora.de/\">"},
        {"{{address}}|{{address}}", "https://a.test/?x=1&y='2'",
         "https://a.test/?x=1&amp;y=&#39;2&#39;|https://a.test/?x=1&amp;y=&#39;2&#39;"},
        {"[{{address}}]", "\"><script>x</script>", "[&quot;&gt;&lt;script&gt;x&lt;/script&gt;]"},
        {"no placeholder", "https://a.test/", "no placeholder"},
        {"{{address}", "https://a.test/", "{{address}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kalmora::fill_recovery_page(c.page, c.address), c.expected) << c.page;
}

TEST(RecoveryPage, TheCompiledInPageIsGermanAndItsButtonLoadsTheAddress) {
    const std::string page = shell_test::read_source_file("src/recovery_page.html");
    // Stops here if the file could not be read, since the searches below would then fail for a
    // misleading reason.
    ASSERT_FALSE(page.empty());
    const std::string filled =
        kalmora::fill_recovery_page(page, "https://admin.kalmora.de/x?a=1&b=2");
    EXPECT_NE(filled.find("<html lang=\"de\">"), std::string::npos);
    EXPECT_NE(filled.find("<title>Kalmora Admin</title>"), std::string::npos);
    EXPECT_NE(filled.find("Die Seite wurde unerwartet beendet."), std::string::npos);
    EXPECT_NE(filled.find("href=\"https://admin.kalmora.de/x?a=1&amp;b=2\""), std::string::npos);
    EXPECT_NE(filled.find(">Neu laden</a>"), std::string::npos);
    EXPECT_EQ(filled.find("{{address}}"), std::string::npos);
    EXPECT_EQ(filled.find("<script"), std::string::npos);
}

}  // namespace
