/*
 * Checks how resolve_known_directory turns a directory name, a set of base folders and an
 * application identifier into a path or an error text. Both tests start from the same made-up
 * bases, in which two folders stay unset, so one set of data serves the successful and the failing
 * lookups. Error texts are compared word for word.
 */
#include <gtest/gtest.h>

#include "core/facilities/directories.hpp"

namespace f = host::facilities;

namespace {

f::BaseDirectories bases() {
    f::BaseDirectories b;
    b.home = "/home/u";
    b.data = "/home/u/.local/share";
    // The trailing slash covers two results: "Config" returns it unchanged, while "AppConfig"
    // joins to "/home/u/.config/de.example.app" without a doubled slash.
    b.config = "/home/u/.config/";
    b.cache = "/home/u/.cache";
    b.state = "/home/u/.local/state";
    b.runtime = "/run/user/1000";
    b.temp = "/tmp";
    b.desktop = "/home/u/Desktop";
    b.documents = "/home/u/Documents";
    b.download = "/home/u/Downloads";
    b.pictures = "/home/u/Pictures";
    b.music = "/home/u/Music";
    b.videos = "/home/u/Videos";
    // public_share and templates left unknown
    return b;
}

}  // namespace

TEST(KnownDirectories, ResolvesAppAndUserFolders) {
    const struct {
        const char* name;
        const char* path;
    } cases[] = {
        {"AppData", "/home/u/.local/share/de.example.app"},
        {"AppLocalData", "/home/u/.local/share/de.example.app"},
        {"AppConfig", "/home/u/.config/de.example.app"},
        {"AppCache", "/home/u/.cache/de.example.app"},
        {"AppLog", "/home/u/.local/state/de.example.app/logs"},
        {"Home", "/home/u"},
        {"Config", "/home/u/.config/"},
        {"Document", "/home/u/Documents"},
        {"Download", "/home/u/Downloads"},
        {"Picture", "/home/u/Pictures"},
        {"Desktop", "/home/u/Desktop"},
        {"Music", "/home/u/Music"},
        {"Video", "/home/u/Videos"},
        {"Temp", "/tmp"},
        {"Runtime", "/run/user/1000"},
    };
    for (const auto& c : cases) {
        auto got = f::resolve_known_directory(c.name, bases(), "de.example.app");
        // Stops here on failure, because the next line reads the value and a result holding an
        // error has none.
        ASSERT_TRUE(got) << c.name << ": " << got.error();
        EXPECT_EQ(*got, c.path) << c.name;
    }
}

TEST(KnownDirectories, UnknownNamesAndMissingFoldersAreErrors) {
    // Two kinds of failure: a recognised name whose folder is unset, and a name not recognised at
    // all. Names are case-sensitive, so "appdata" falls in the second group although "AppData"
    // resolves.
    const struct {
        const char* name;
        const char* message;
    } cases[] = {
        {"Public", "path: the Public directory is not known on this system"},
        {"Template", "path: the Template directory is not known on this system"},
        {"appdata", "path: unknown directory \"appdata\""},
        {"", "path: unknown directory \"\""},
        {"Resource", "path: unknown directory \"Resource\""},
    };
    for (const auto& c : cases) {
        auto got = f::resolve_known_directory(c.name, bases(), "de.example.app");
        ASSERT_FALSE(got) << c.name;
        EXPECT_EQ(got.error(), c.message);
    }
    auto b = bases();
    b.desktop = "relative/Desktop";  // never hand out a relative folder
    EXPECT_FALSE(f::resolve_known_directory("Desktop", b, "x"));
}
