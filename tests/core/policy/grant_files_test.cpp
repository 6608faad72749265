// Loading grant files: the errors of malformed files, and how the loaded tables behave.
#include "core/policy/grant_files.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "url/url.hpp"

namespace {

using host::policy::AccessPolicy;
using host::policy::GrantFile;

// These two grants are well-formed on purpose. A row that includes one of them then fails for the
// mistake it names and not for a second one in the grant.
constexpr const char* kLocal = R"({"context":"local","windows":["main"]})";
constexpr const char* kRemote = R"({"context":"remote","origin":"hosted","windows":["main"]})";

// Wraps grants in an otherwise valid facility file. The text is inserted as it is, so several
// grants must come already separated by commas, and a mistake in it is the only one in the file.
std::string grants_file(const std::string& grants) {
    return R"({"facility":"window","commands":["title"],"grants":[)" + grants + "]}";
}

// Each message names the file, then the place inside it, then the problem. Places count from zero:
// the row "local with origin" puts a valid remote grant first, so its error is reported at
// grants[1]. An empty host makes even the valid remote grant fail, because it has no origin to
// refer to.
TEST(GrantFiles, MalformedFilesFailWithFileAndPlace) {
    struct Case {
        const char* what;
        // More than one text is needed for mistakes that only show between files, such as a
        // setting given twice.
        std::vector<std::string> texts;  // named a.json, b.json, ...
        const char* host;
        // A null message marks the row where only the beginning of the error is checked.
        const char* message;  // the full message
    };
    // Valid when loaded once. The row that lists it twice expects the error to name b.json, the
    // file that repeats the setting, and not the first one.
    const std::string settings = R"({"own_command_manifest":false})";
    const Case cases[] = {
        {"not JSON", {"{"}, "h.de", nullptr},
        {"not an object", {"[]"}, "h.de", "a.json: (document): expected an object"},
        {"unknown member",
         {R"({"facilty":"window"})"},
         "h.de",
         "a.json: (document): unknown member \"facilty\""},
        {"facility without commands",
         {R"({"facility":"window"})"},
         "h.de",
         "a.json: facility: names no \"commands\""},
        {"bad facility name",
         {R"({"facility":"Window","commands":[],"grants":[]})"},
         "h.de",
         "a.json: facility: expected a name of a-z, 0-9 and _"},
        {"commands without grants",
         {R"({"commands":["x"]})"},
         "h.de",
         "a.json: commands: come without \"grants\""},
        {"grants without commands",
         {R"({"grants":[]})"},
         "h.de",
         "a.json: grants: come without \"commands\""},
        {"empty grants",
         {R"({"commands":["x"],"grants":[]})"},
         "h.de",
         "a.json: grants: expected a non-empty array of grants"},
        {"malformed command",
         {R"({"commands":["inner-size"],"grants":[)" + std::string(kLocal) + "]}"},
         "h.de",
         "a.json: commands: malformed command name \"inner-size\""},
        {"dotted command",
         {R"({"commands":["window.title"],"grants":[)" + std::string(kLocal) + "]}"},
         "h.de",
         "a.json: commands: malformed command name \"window.title\""},
        {"duplicate command",
         {R"({"commands":["x","x"],"grants":[)" + std::string(kLocal) + "]}"},
         "h.de",
         "a.json: commands: \"x\" is listed twice"},
        {"bad context",
         {grants_file(R"({"context":"remotely"})")},
         "h.de",
         "a.json: grants[0]: \"context\" must be \"local\" or \"remote\""},
        {"remote without origin",
         {grants_file(R"({"context":"remote"})")},
         "h.de",
         "a.json: grants[0]: a remote grant needs \"origin\": \"hosted\""},
        {"local with origin",
         {grants_file(std::string(kRemote) + R"(,{"context":"local","origin":"hosted"})")},
         "h.de",
         "a.json: grants[1]: a local grant names no \"origin\""},
        {"windows not strings",
         {grants_file(R"({"context":"local","windows":[1]})")},
         "h.de",
         "a.json: grants[0].windows: expected an array of strings"},
        {"unknown grant member",
         {grants_file(R"({"context":"local","window":["main"]})")},
         "h.de",
         "a.json: grants[0]: unknown member \"window\""},
        {"scope not unsigned",
         {grants_file(R"({"context":"local","scope":-1})")},
         "h.de",
         "a.json: grants[0]: \"scope\" must be an unsigned integer"},
        {"scope without table entry",
         {grants_file(R"({"context":"local","scope":7})")},
         "h.de",
         "a.json: grants[0]: scope 7 is not in the command-scope table"},
        {"empty hosted host",
         {grants_file(kRemote)},
         "",
         "a.json: grants[0]: the hosted origin has no host"},
        {"setting twice",
         {settings, settings},
         "h.de",
         "b.json: own_command_manifest: already set by an earlier file"},
        {"flag not bool",
         {R"({"own_command_manifest":0})"},
         "h.de",
         "a.json: own_command_manifest: expected true or false"},
        {"bad scope key",
         {R"({"command_scopes":{"01":{}}})"},
         "h.de",
         "a.json: command_scopes: key \"01\" is not an unsigned integer"},
        {"scope entry without url",
         {R"({"facility_scopes":{"opener":{"allow":[{"application":"x"}]}}})"},
         "h.de",
         "a.json: facility_scopes.opener.allow[0]: \"url\" must be a string"},
        {"scope entry unknown member",
         {R"({"facility_scopes":{"opener":{"allow":[{"url":"a","app":"x"}]}}})"},
         "h.de",
         "a.json: facility_scopes.opener.allow[0]: unknown member \"app\""},
        {"refused malformed name",
         {R"({"refused":{"window.":[)" + std::string(kLocal) + "]}}"},
         "h.de",
         "a.json: refused: malformed command name \"window.\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> names;
        std::vector<GrantFile> files;
        // All names are complete before the first file entry is made from them, so growth of
        // `names` cannot move a string that an entry was built from. The second text, with i = 1,
        // becomes "b.json".
        for (std::size_t i = 0; i < c.texts.size(); ++i)
            names.push_back(std::string(1, char('a' + i)) + ".json");
        for (std::size_t i = 0; i < c.texts.size(); ++i) files.push_back({names[i], c.texts[i]});
        auto policy = AccessPolicy::from_json(files, c.host);
        // Fatal, because error() may only be read when loading failed.
        ASSERT_FALSE(policy.has_value());
        if (c.message) {
            EXPECT_EQ(policy.error(), c.message);
        } else {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test. What follows the prefix is left open, and the whole error is printed if the
            // test fails.
            EXPECT_EQ(policy.error().rfind("a.json: (document): ", 0), 0u) << policy.error();
        }
    }
}

// Tables that the compiled-in files leave empty still work as described: refusal,
// web-view patterns, the own-command flag, merging of several files, scope references.
TEST(GrantFiles, LoadedTablesDriveAdmission) {
    // The first grant names a window and the second a web-view pattern with a scope. Scope 3 is
    // defined only in the third file, so references have to be checked against the tables of all
    // files together. Otherwise this file would fail like the row with scope 7 above.
    const std::string facility = R"({"facility":"window","commands":["title","theme"],"grants":[
        {"context":"local","windows":["main"]},
        {"context":"local","webviews":["side*"],"scope":3}]})";
    // Names the same facility and one of its commands again. This adds a grant to `title` and is
    // not an error, unlike a command listed twice within one file.
    const std::string more = R"({"facility":"window","commands":["title"],"grants":[
        {"context":"local","windows":["*"]}]})";
    // The refusal has a context but no windows, and it still applies to a call from the window
    // "main".
    const std::string settings = R"({"refused":{"window.theme":[{"context":"local"}]},
        "command_scopes":{"3":{"limit":1}},"own_command_manifest":true})";
    const GrantFile files[] = {{"1.json", facility}, {"2.json", more}, {"3.json", settings}};
    auto policy = AccessPolicy::from_json(files, "h.de");
    // The policy is used through the pointer from here on, so a loading error must stop the test
    // and show its message.
    ASSERT_TRUE(policy.has_value()) << policy.error();
    // Two grants come from the first file and one from the second. All three are stored, although
    // no single call below matches more than two.
    EXPECT_EQ(policy->grants().at("window.title").size(), 3u);
    // The file writes the key as the text "3", and the loaded table is indexed by the number 3.
    EXPECT_EQ(policy->command_scopes().at(3), nlohmann::json({{"limit", 1}}));

    // A default-constructed URL is enough, since these calls are marked local by the last argument
    // of admit and no row depends on the address.
    const host::url::Url local_page;
    struct Case {
        const char* command;
        const char* window;
        const char* webview;
        bool admitted;
        std::size_t grants;
    };
    const Case cases[] = {
        {"window.title", "main", "main", true, 2},      // first and merged grant
        {"window.title", "other", "sidebar", true, 2},  // web-view pattern and merged `*`
        {"window.title", "other", "main", true, 1},     // merged `*` only
        {"window.theme", "main", "main", false, 0},     // refusal table wins over grants
        {"notify_desktop", "main", "main", false, 0},   // own-command flag set: needs a grant
    };
    // For `title`, window "main" matches the first grant and `*`, which makes 2. Web view
    // "sidebar" in window "other" matches `side*` and `*`, again 2. Web view "main" in window
    // "other" matches only `*`, which makes 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.window + "/" + c.webview);
        auto a = policy->admit(c.command, c.window, c.webview, local_page, true);
        // Fatal for the same reason as in the admission tests: the next lines read the grants or
        // the error depending on the outcome.
        ASSERT_EQ(a.has_value(), c.admitted);
        if (a) {
            EXPECT_EQ(a->grants.size(), c.grants);
        } else {
            EXPECT_EQ(a.error().message,
                      std::string("Command ") + c.command + " not allowed by ACL");
        }
    }
    // Window "other" keeps the first grant of the file from matching, so the one with the web-view
    // pattern comes first in the result.
    auto side = policy->admit("window.title", "other", "sidebar", local_page, true);
    ASSERT_TRUE(side.has_value());
    // The grant carries its scope number with it, which can then be looked up in command_scopes().
    // The position also shows that grants from the first file stay ahead of merged ones.
    EXPECT_EQ(side->grants[0].scope, 3u);
}

}  // namespace
