/*
 * Checks the two steps that bring a download to disk without overwriting anything. create_partial
 * makes a ".part" file under a name not yet taken, the test writes the content, and publish moves
 * it to the first free final name. Partial names and final names are numbered independently, so
 * the final number depends on what exists at publishing time. The tests run on real files in a
 * temporary folder that is made and removed for each test.
 */
#include "core/download/download_folder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace host::download {
namespace {

namespace fs = std::filesystem;

class DownloadFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        // The random number keeps test processes running at the same time out of each other's
        // folders.
        folder_ = fs::temp_directory_path() /
                  ("kalmora-download-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    void write(const fs::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string read(const fs::path& path) {
        std::ifstream file(path, std::ios::binary);
        // The empty braces are a default-constructed iterator, which marks the end of the stream.
        return {std::istreambuf_iterator<char>(file), {}};
    }

    fs::path folder_;
};

TEST_F(DownloadFolder, PartialFilesNeverShareANameOrOpenAnExistingFile) {
    write(folder_ / "bericht.csv.part", "someone else's");
    auto first = create_partial(folder_, "bericht.csv");
    // The first partial file was really created and still exists, so this call has to move on to
    // (2).
    auto second = create_partial(folder_, "bericht.csv");
    ASSERT_TRUE(first) << first.error();
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(first->filename(), "bericht (1).csv.part");
    EXPECT_EQ(second->filename(), "bericht (2).csv.part");
    EXPECT_EQ(read(folder_ / "bericht.csv.part"), "someone else's");
}

TEST_F(DownloadFolder, MakesAMissingFolderAndSaysWhyWhenItCannot) {
    auto made = create_partial(folder_ / "neu" / "Downloads", "a.txt");
    ASSERT_TRUE(made) << made.error();
    EXPECT_TRUE(fs::exists(*made));

    // A regular file stands where the folder would go, so the folder cannot be made, and the error
    // must name that path.
    write(folder_ / "blocked", "a file where the folder should be");
    auto refused = create_partial(folder_ / "blocked", "a.txt");
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("blocked"), std::string::npos) << refused.error();
}

TEST_F(DownloadFolder, PublishingTakesTheFirstFreeNameAndReplacesNothing) {
    write(folder_ / "bericht.csv", "first export");
    write(folder_ / "bericht (1).csv", "second export");
    // A link at the next name is a taken name too, and is not followed (where the file
    // system has symbolic links).
    std::error_code no_links;
    // The target does not exist, so a check that follows links would take this name for free. If
    // links cannot be created, `no_links` is set and the expected name below drops from (3) to
    // (2).
    fs::create_symlink(folder_ / "elsewhere", folder_ / "bericht (2).csv", no_links);

    auto partial = create_partial(folder_, "bericht.csv");
    ASSERT_TRUE(partial);
    write(*partial, "third export");
    auto saved = publish(*partial, folder_, "bericht.csv");
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->filename(), no_links ? "bericht (2).csv" : "bericht (3).csv");
    EXPECT_EQ(read(*saved), "third export");
    EXPECT_FALSE(fs::exists(*partial));
    EXPECT_EQ(read(folder_ / "bericht.csv"), "first export");
    EXPECT_EQ(read(folder_ / "bericht (1).csv"), "second export");
    EXPECT_FALSE(fs::exists(folder_ / "elsewhere"));
}

TEST_F(DownloadFolder, TwoDownloadsOfOneNameEndAsTwoFiles) {
    auto a = create_partial(folder_, "x.pdf");
    auto b = create_partial(folder_, "x.pdf");
    ASSERT_TRUE(a && b);
    write(*a, "A");
    write(*b, "B");
    // Publishing in reverse order shows that the plain name goes to whichever download is
    // published first, not to the one begun first.
    auto saved_b = publish(*b, folder_, "x.pdf");
    auto saved_a = publish(*a, folder_, "x.pdf");
    ASSERT_TRUE(saved_a && saved_b);
    EXPECT_EQ(read(folder_ / "x.pdf"), "B");
    EXPECT_EQ(read(folder_ / "x (1).pdf"), "A");
}

TEST_F(DownloadFolder, AFailedPublishKeepsThePartialFile) {
    auto partial = create_partial(folder_, "y.txt");
    ASSERT_TRUE(partial);
    write(*partial, "data");
    // Unlike create_partial, publish does not make a missing folder. It fails, and the downloaded
    // data stays in the partial file.
    auto refused = publish(*partial, folder_ / "missing", "y.txt");
    ASSERT_FALSE(refused);
    EXPECT_EQ(read(*partial), "data");
}

}  // namespace
}  // namespace host::download
