/*
 * Exercises the check of a profile folder on real files in a temporary directory. `header` builds
 * the first 100 bytes of an SQLite file, and the tests pad it to the length they need, so that a
 * store is whole, cut short or inconsistent. The first tests take the steps singly: judging a
 * file, renaming damaged ones and finding stores by name. `check_profile` is then tested as a
 * whole, and last the write check with its notice to the user.
 */
#include "core/profile/profile_check.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>

namespace host::profile {
namespace {

namespace fs = std::filesystem;

// A database header of `pages` pages of 4096 bytes, its size field valid.
std::string header(std::uint32_t pages, std::uint16_t page_size = 4096) {
    std::string h(100, '\0');
    // The explicit 16 keeps the closing NUL, which belongs to the signature; without it the string
    // would end after 15 characters.
    h.replace(0, 16, std::string("SQLite format 3\0", 16));
    // SQLite stores its numbers with the high byte first: 4096 becomes 16 and 0.
    h[16] = static_cast<char>(page_size >> 8);
    h[17] = static_cast<char>(page_size & 0xFF);
    h[18] = h[19] = 1;
    // The SQLite format fixes the payload fractions at 64, 32 and 32.
    h[21] = 64;
    h[22] = h[23] = 32;
    h[27] = 7;  // change counter
    h[28] = static_cast<char>(pages >> 24);
    h[29] = static_cast<char>(pages >> 16);
    h[30] = static_cast<char>(pages >> 8);
    h[31] = static_cast<char>(pages);
    // The page count in bytes 28 to 31 is valid only while this number equals the change counter,
    // so the two 7s belong together.
    h[95] = 7;  // valid for that change
    return h;
}

class ProfileCheck : public ::testing::Test {
  protected:
    void SetUp() override {
        // A random name gives each test a folder of its own, so tests running in parallel do not
        // delete each other's files.
        root_ = fs::temp_directory_path() /
                ("kalmora-profile-" + std::to_string(std::random_device{}()));
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }
    fs::path write(const std::string& name, const std::string& bytes) {
        fs::path path = root_ / name;
        fs::create_directories(path.parent_path());
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // before the path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    fs::path root_;
};

TEST_F(ProfileCheck, TellsDamagedStoresFromUsableOnes) {
    struct Case {
        const char* name;
        std::string bytes;
        bool damaged;
    };
    // "whole" is 100 + 8092 = 8192 bytes, the two pages its header claims; "truncated" claims 3
    // pages, 12288 bytes, but has 5100. "bad page size" is exactly one page of 1000 bytes long, so
    // only the size itself is wrong: it is not a power of two. An empty file counts as usable, as
    // SQLite takes it for a new database.
    const Case cases[] = {
        {"whole", header(2) + std::string(8192 - 100, 'x'), false},
        {"empty", "", false},
        {"garbage", std::string(5000, 'g'), true},
        {"short", "SQLite", true},
        {"truncated", header(3) + std::string(5000, 'x'), true},
        {"bad page size", header(1, 1000) + std::string(900, 'x'), true},
        {"size field not valid",
         [] {
             // Claims 9 pages in a file of 4096 bytes, but 6 differs from the change counter 7, so
             // the claim must be ignored.
             std::string h = header(9);
             h[95] = 6;
             return h + std::string(3996, 'x');
         }(),
         false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_damaged_database(write(c.name, c.bytes)), c.damaged) << c.name;
    EXPECT_FALSE(is_damaged_database(root_ / "missing"));
}

TEST_F(ProfileCheck, SetsAsideDamagedStoresWithTheirCompanionsAndDeletesNothing) {
    const fs::path cookies = write("cookies.sqlite", std::string(300, 'g'));
    write("cookies.sqlite-wal", "wal");
    const fs::path storage =
        write("localstorage/https_a.test_0.localstorage", header(1) + std::string(3996, 'x'));
    const auto moved = set_aside_damaged({cookies, storage}, "20261214-230000");
    // The `-wal` file is renamed along with its database but gets no entry of its own, hence one
    // entry for two renamed files.
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].from, cookies);
    EXPECT_EQ(moved[0].to, root_ / "cookies.sqlite.damaged-20261214-230000");
    EXPECT_FALSE(fs::exists(cookies));
    EXPECT_EQ(fs::file_size(moved[0].to), 300u);
    EXPECT_TRUE(fs::exists(root_ / "cookies.sqlite-wal.damaged-20261214-230000"));
    EXPECT_TRUE(fs::exists(storage));
}

// Names must equal the whole file name and endings must close it: `Cookies-journal` and
// `old.localstorage.bak` fit neither, nor does `salt`, which leaves four of the seven files. They
// are mostly empty because only the name decides.
TEST_F(ProfileCheck, FindsTheEngineStoresUnderItsFolderByTheirNames) {
    const StoreNames stores{.names = {"cookies.sqlite", "Cookies"},
                            .endings = {".localstorage", ".sqlite3"}};
    write("cookies.sqlite", "");
    write("localstorage/https_a.test_0.localstorage", "");
    write("databases/indexeddb/v1/x/y/IndexedDB.sqlite3", "");
    write("EBWebView/Default/Network/Cookies", "");
    write("storage/salt", "salt");
    write("Cookies-journal", "");
    write("old.localstorage.bak", "");
    const auto found = database_files(root_, stores);
    EXPECT_EQ(found.size(), 4u);
    EXPECT_TRUE(database_files(root_ / "none", stores).empty());
    EXPECT_TRUE(database_files(root_, {}).empty());
}

// The start's whole check: an unwritable folder is said and nothing is moved; a writable one
// has its damaged stores set aside, each said once.
TEST_F(ProfileCheck, TheStartsCheckSaysWhatItFoundAndDid) {
    const StoreNames stores{.names = {"Cookies"}, .endings = {}};
    const fs::path damaged = write("profile/Network/Cookies", std::string(300, 'g'));
    write("profile/Other/Cookies", header(1) + std::string(3996, 'x'));
    const auto report = check_profile(root_ / "profile", stores, "20261215-010203");
    EXPECT_TRUE(report.writable);
    // Setting a store aside is reported in the diagnostics only; the notice is for the folder that
    // cannot be written.
    EXPECT_FALSE(report.notice);
    ASSERT_EQ(report.diagnostics.size(), 1u);
    EXPECT_NE(report.diagnostics[0].find("Cookies.damaged-20261215-010203"), std::string::npos);
    EXPECT_FALSE(fs::exists(damaged));
    EXPECT_TRUE(fs::exists(root_ / "profile" / "Other" / "Cookies"));

    // A regular file in place of the parent folder makes creating the profile fail even for a user
    // whom permission bits do not stop.
    write("blocked", "a regular file");
    const auto refused = check_profile(root_ / "blocked" / "profile", stores, "x");
    EXPECT_FALSE(refused.writable);
    ASSERT_TRUE(refused.notice);
    EXPECT_EQ(refused.diagnostics.size(), 1u);
    // Still the 14 bytes written above: the failed check left the file in its place untouched.
    EXPECT_EQ(fs::file_size(root_ / "blocked"), 14u);
}

TEST_F(ProfileCheck, AFolderThatCannotBeWrittenIsSaid) {
    // Neither `new` nor `profile` exists before the call; a missing folder still counts as
    // writable.
    EXPECT_TRUE(check_writable(root_ / "new" / "profile"));
    write("file", "a regular file");
    const auto refused = check_writable(root_ / "file" / "profile");
    ASSERT_FALSE(refused);
    EXPECT_FALSE(refused.error().empty());
    const std::string notice = unwritable_notice(root_ / "file" / "profile");
    EXPECT_NE(notice.find("nicht gespeichert"), std::string::npos);
    EXPECT_NE(notice.find((root_ / "file" / "profile").string()), std::string::npos);
}

}  // namespace
}  // namespace host::profile
