/*
 * Checks the life of a download as the user sees it: begin returns the partial file to write to,
 * progress may show notifications, and finish or fail ends the download under its id. The
 * Downloads object reaches the outside through three callbacks, which the fixture replaces with a
 * list of shown notifications, a list of revealed paths and a clock set by hand. Time therefore
 * moves only when a test changes now_, and the tests compare the lists with the files left in a
 * temporary folder.
 */
#include "core/download/downloads.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace host::download {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class DownloadsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("kalmora-downloads-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder_);
        downloads_ = std::make_unique<Downloads>(
            folder_, Services{[this](port::Notification n) { shown_.push_back(std::move(n)); },
                              [this](const fs::path& path) { revealed_.push_back(path); },
                              [this] { return now_; }});
    }
    void TearDown() override { fs::remove_all(folder_); }

    static void write(const fs::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }

    fs::path folder_;
    // Read through the clock callback on every call, so adding to it takes effect at once without
    // any sleeping.
    Clock::time_point now_{};
    std::vector<port::Notification> shown_;
    std::vector<fs::path> revealed_;
    // Declared last and so destroyed first, while the lists and the clock that its callbacks use
    // still exist.
    std::unique_ptr<Downloads> downloads_;
};

TEST_F(DownloadsTest, AFinishedDownloadTakesAFreeNameAndSaysWhichOne) {
    write(folder_ / "bericht.csv", "old");
    // The directory part of the suggested name must be dropped; with "../" kept, the file would
    // land outside the folder.
    auto partial = downloads_->begin(1, "../bericht.csv");
    ASSERT_TRUE(partial) << partial.error();
    EXPECT_EQ(partial->parent_path(), folder_);
    write(*partial, "new");
    downloads_->finish(1);

    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].title, "Download abgeschlossen");
    EXPECT_NE(shown_[0].body.find("\u201Ebericht (1).csv\u201C"), std::string::npos)
        << shown_[0].body;
    EXPECT_FALSE(fs::exists(*partial));
    ASSERT_TRUE(shown_[0].on_activate);
    // Activating the notification reveals the final file under its numbered name, not the name
    // that was asked for.
    shown_[0].on_activate();
    EXPECT_EQ(revealed_, std::vector<fs::path>{folder_ / "bericht (1).csv"});
}

TEST_F(DownloadsTest, ProgressShowsOnlyForLongDownloadsAndTheOutcomeReplacesIt) {
    auto partial = downloads_->begin(7, "gross.zip");
    ASSERT_TRUE(partial);
    downloads_->progress(7, 100, 1000);
    EXPECT_TRUE(shown_.empty()) << "a quick download shows no progress";

    // Exactly kProgressDelay after begin is late enough, and 450 of 1000 bytes shows as 45 %. Half
    // an interval later nothing is shown. The third report comes one and a half intervals after
    // the last one shown and has no total, so it gives an amount, 3 * 1024 * 1024 bytes as "3,0
    // MB", and no percentage.
    now_ += kProgressDelay;
    downloads_->progress(7, 450, 1000);
    now_ += kProgressInterval / 2;
    downloads_->progress(7, 500, 1000);  // too soon after the last one
    now_ += kProgressInterval;
    downloads_->progress(7, std::uint64_t{3} * 1024 * 1024, std::nullopt);
    ASSERT_EQ(shown_.size(), 2u);
    EXPECT_EQ(shown_[0].title, "Download l\u00E4uft");
    EXPECT_EQ(shown_[0].progress, 45);
    EXPECT_NE(shown_[0].body.find("45 %"), std::string::npos) << shown_[0].body;
    EXPECT_FALSE(shown_[1].progress);
    EXPECT_NE(shown_[1].body.find("3,0 MB"), std::string::npos) << shown_[1].body;

    downloads_->finish(7);
    ASSERT_EQ(shown_.size(), 3u);
    EXPECT_FALSE(shown_[0].tag.empty());
    // Equal tags are what let the outcome take the place of the progress notifications; the tag
    // must not be empty.
    EXPECT_EQ(shown_[2].tag, shown_[0].tag);
    EXPECT_EQ(shown_[1].tag, shown_[0].tag);
}

TEST_F(DownloadsTest, FailuresRemoveThePartialFileAndSaySo) {
    struct Case {
        Failure why;
        std::string title;
    };
    const Case cases[] = {{Failure::network, "Download fehlgeschlagen"},
                          {Failure::disk, "Download fehlgeschlagen"},
                          {Failure::cancelled, "Download abgebrochen"}};
    std::uint64_t id = 10;
    for (const auto& c : cases) {
        shown_.clear();
        auto partial = downloads_->begin(id, "teil.bin");
        ASSERT_TRUE(partial);
        write(*partial, "half");
        downloads_->fail(id, c.why);
        // The id is no longer known after fail, so this call must add no second notification.
        downloads_->finish(id);  // an engine that reports the end twice
        EXPECT_FALSE(fs::exists(*partial));
        ASSERT_EQ(shown_.size(), 1u);
        EXPECT_EQ(shown_[0].title, c.title);
        EXPECT_NE(shown_[0].body.find("\u201Eteil.bin\u201C"), std::string::npos);
        EXPECT_FALSE(shown_[0].on_activate);
        ++id;
    }
    EXPECT_TRUE(fs::is_empty(folder_));
}

TEST_F(DownloadsTest, AFolderThatCannotTakeFilesFailsTheDownloadVisibly) {
    const fs::path blocked = folder_ / "blocked";
    write(blocked, "not a folder");
    Downloads downloads(blocked,
                        Services{[this](port::Notification n) { shown_.push_back(std::move(n)); },
                                 [](const fs::path&) {}, [this] { return now_; }});
    // Here begin itself shows the failure, since the caller gets no partial file and the download
    // never starts.
    auto partial = downloads.begin(1, "a.txt");
    EXPECT_FALSE(partial);
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].title, "Download fehlgeschlagen");
    downloads.finish(1);  // nothing runs under that id
    EXPECT_EQ(shown_.size(), 1u);
}

}  // namespace
}  // namespace host::download
