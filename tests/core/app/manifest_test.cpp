/*
 * Checks that JSON text becomes an application manifest and package information, or an error that
 * names the problem. A manifest has to exist first, because parse_package_info() takes the product
 * name and version from it and not from the package text. The tests go from the shipped
 * configuration files to inline text with optional settings, then to tables of broken input.
 * Identifier rules are checked on their own at the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app/manifest.hpp"
#include "test_files.hpp"

namespace {

using shell_test::read_source_file;

// The expected values are exact, so an edit to either configuration file fails here until the
// expectations follow. This test therefore guards the settings as well as the parsers.
TEST(Manifest, ShippedManifestAndPackageInformation) {
    const auto manifest = host::parse_manifest(read_source_file("config/app.json"));
    // The assertion ends the test before a failed result is dereferenced, and prints the parser's
    // own message.
    ASSERT_TRUE(manifest) << manifest.error().message;
    EXPECT_EQ(manifest->product_name, "Kalmora Admin");
    EXPECT_EQ(manifest->version_text, "1.0.0");
    EXPECT_EQ(manifest->identifier, "de.vantor.kalmora.admin");
    EXPECT_EQ(manifest->content_folder, "../dist");
    EXPECT_TRUE(manifest->host_page_api);
    EXPECT_EQ(manifest->icons,
              (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                        "icons/128x128@2x.png", "icons/icon.ico"}));
    // The policies are tested for absence, which differs from a policy that is present but has
    // empty text.
    EXPECT_FALSE(manifest->content_security_policy);
    EXPECT_FALSE(manifest->dev_content_security_policy);
    EXPECT_FALSE(manifest->freeze_prototype);
    EXPECT_FALSE(manifest->isolation);
    EXPECT_FALSE(manifest->asset_access);
    EXPECT_TRUE(manifest->asset_access_allow.empty());
    EXPECT_TRUE(manifest->local_headers.empty());
    EXPECT_TRUE(manifest->grant_sets.empty());
    EXPECT_TRUE(manifest->facility_settings.empty());

    const auto package =
        host::parse_package_info(read_source_file("config/package.json"), *manifest);
    ASSERT_TRUE(package) << package.error().message;
    EXPECT_EQ(package->name, "Kalmora Admin");
    // The two empty braces are the pre-release and build identifiers, which "1.0.0" does not have.
    EXPECT_EQ(package->version, (host::SemVer{1, 0, 0, {}, {}}));
    EXPECT_EQ(package->authors, std::vector<std::string>{"Vantor"});
    EXPECT_EQ(package->description, "Kalmora Admin");
    EXPECT_EQ(package->package_name, "kalmora-admin");
}

// Keys left out take defaults: without "hostPageApi" the flag is false, and without "icons" the
// list is empty. The version has a pre-release part to show that the manifest accepts more than
// three plain numbers.
TEST(Manifest, ReadsOptionalSettings) {
    const auto m = host::parse_manifest(R"({
        "productName": "P", "version": "2.1.0-beta", "identifier": "org.example.app", "contentFolder": "web",
        "security": {"csp": "default-src 'self'", "freezePrototype": true,
                     "assetAccess": {"enabled": true, "allow": ["/tmp/*"]}, "headers": {"X-A": "1"}},
        "facilities": {"opener": {"x": 1}}
    })");
    ASSERT_TRUE(m) << m.error().message;
    EXPECT_FALSE(m->host_page_api);
    EXPECT_TRUE(m->icons.empty());
    EXPECT_EQ(m->content_security_policy, "default-src 'self'");
    EXPECT_TRUE(m->freeze_prototype);
    EXPECT_TRUE(m->asset_access);
    EXPECT_EQ(m->asset_access_allow, std::vector<std::string>{"/tmp/*"});
    EXPECT_EQ(m->local_headers.at("X-A"), "1");
    // Facility settings keep their nesting, so a value is reached by facility name and then by
    // key.
    EXPECT_EQ(m->facility_settings["opener"]["x"], 1);
}

TEST(Manifest, BadManifestsGiveErrorsNamingTheProblem) {
    // The four required keys come without braces so that a row can append one bad key. "{" + base
    // + an extra "tray" entry + "}" is then a complete manifest with a single problem; without the
    // base, a missing key could be reported instead.
    const std::string base =
        R"("productName": "P", "version": "1.0.0", "identifier": "a.b", "contentFolder": "d")";
    // An unknown key is an error and is not ignored, so a misspelled security setting cannot
    // silently stay off. Nested keys are named by their full path, as in "security.cps". A wrong
    // type for "productName" is reported even though the other required keys are missing too.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "not valid JSON"},
        {"{", "not valid JSON"},
        {"[]", "top level must be a JSON object"},
        {"{}", "missing key \"productName\""},
        {R"({"productName": 1})", "\"productName\" must be a string"},
        {R"({"productName": "", "version": "1.0.0", "identifier": "a.b", "contentFolder": "d"})",
         "\"productName\" must not be empty"},
        {R"({"productName": "P", "version": "1.0", "identifier": "a.b", "contentFolder": "d"})",
         "invalid version"},
        {R"({"productName": "P", "version": "1.0.0", "identifier": "nodots", "contentFolder": "d"})",
         "not a reverse-domain identifier"},
        {R"({"productName": "P", "version": "1.0.0", "identifier": "a.b"})",
         "missing key \"contentFolder\""},
        {"{" + base + R"(, "hostPageApi": "yes"})", "\"hostPageApi\" must be true or false"},
        {"{" + base + R"(, "icons": "icon.png"})", "\"icons\" must be an array of strings"},
        {"{" + base + R"(, "icons": [1]})", "\"icons\" must be an array of strings"},
        {"{" + base + R"(, "windows": [{"label": "x"}]})", "\"windows\" must be empty"},
        {"{" + base + R"(, "tray": {}})", "\"tray\" must be null"},
        {"{" + base + R"(, "prodctName": "x"})", "unknown key \"prodctName\""},
        {"{" + base + R"(, "security": []})", "\"security\" must be an object"},
        {"{" + base + R"(, "security": {"cps": null}})", "unknown key \"security.cps\""},
        {"{" + base + R"(, "security": {"csp": 5}})", "\"security.csp\" must be a string or null"},
        {"{" + base + R"(, "security": {"headers": {"X": 1}}})",
         "\"security.headers.X\" must be a string"},
        {"{" + base + R"(, "security": {"assetAccess": {"allow": "x"}}})",
         "\"security.assetAccess.allow\""},
        {"{" + base + R"(, "facilities": []})", "\"facilities\" must be an object"},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        const auto m = host::parse_manifest(text);
        // The assertion must come before error() is used, because an expected that holds a value
        // has no error to read.
        ASSERT_FALSE(m);
        EXPECT_NE(m.error().message.find(expected), std::string::npos) << m.error().message;
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test. A message without the prefix gives npos, not 0.
        EXPECT_EQ(m.error().message.rfind("application manifest: ", 0), 0u) << m.error().message;
    }
}

TEST(Manifest, BadPackageInformationGivesErrors) {
    host::AppManifest manifest;
    // Only these two fields are set, as they are what a successful parse below draws on.
    manifest.product_name = "P";
    manifest.version_text = "1.2.3";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"nope", "not valid JSON"},
        {R"({"description": "d"})", "missing key \"packageName\""},
        {R"({"packageName": "p"})", "missing key \"description\""},
        {R"({"description": "d", "packageName": ""})", "\"packageName\" must not be empty"},
        {R"({"description": "d", "packageName": "p", "authors": "me"})",
         "\"authors\" must be an array"},
        {R"({"description": "d", "packageName": "p", "name": "other"})", "unknown key \"name\""},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        const auto p = host::parse_package_info(text, manifest);
        ASSERT_FALSE(p);
        EXPECT_NE(p.error().message.find(expected), std::string::npos) << p.error().message;
    }
    // The same manifest with both required keys parses, so the failures above come from their
    // texts. Authors may be left out and then give an empty list.
    const auto ok =
        host::parse_package_info(R"({"description": "d", "packageName": "p"})", manifest);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->name, "P");
    EXPECT_EQ(host::to_string(ok->version), "1.2.3");
    EXPECT_TRUE(ok->authors.empty());
}

// An identifier needs at least two parts separated by dots, and no part may be empty. A digit may
// stand inside a part ("x.y2") but not begin one ("a.2b"), and letters outside ASCII are refused.
TEST(Manifest, IdentifierRules) {
    for (const char* good : {"de.vantor.kalmora.admin", "a.b", "A_b.c-d", "x.y2"})
        EXPECT_TRUE(host::is_valid_identifier(good)) << good;
    for (const char* bad : {"", "single", ".a.b", "a.b.", "a..b", "a.2b", "a.b c", "a.b/c", "ä.b"})
        EXPECT_FALSE(host::is_valid_identifier(bad)) << bad;
    // This makes 257 characters that are each allowed, in two well-formed parts, so length is the
    // only ground for refusal.
    EXPECT_FALSE(host::is_valid_identifier("a." + std::string(255, 'b')));
}

}  // namespace
