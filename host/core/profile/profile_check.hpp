// Checks of the web view's profile before the engine opens it.
//
// Contract:
//  - `is_damaged_database(path)`: the file exists and cannot be a usable SQLite database by
//    its header: shorter than the header but not empty, without the header's magic text, with
//    a page size that is not a power of two from 512 to 65536, or shorter than the size the
//    header states (where the header's size field is valid). An empty file is a usable empty
//    database; a missing one is not damaged. Reads at most the header.
//  - `set_aside_damaged(databases, stamp)`: each damaged file of `databases` is renamed
//    beside itself to "<name>.damaged-<stamp>" together with its "-wal", "-shm" and "-journal"
//    files, so that the engine starts with a fresh store and nothing is deleted. Answers what
//    was set aside, and what could not be (the engine then meets it as it is).
//  - `database_files(data_folder)`: the SQLite stores the engine keeps under its data folder
//    (cookies, local storage, IndexedDB), as they are named by the engine in use.
//  - `check_writable(folder)`: makes the folder if needed and writes and removes a file in
//    it; answers why not where that fails.
//  - `unwritable_notice(folder, why)`: the German notice for the user.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace host::profile {

struct SetAside {
    std::filesystem::path from;
    std::filesystem::path to;  // empty when it could not be moved
    std::string error;
};

[[nodiscard]] bool is_damaged_database(const std::filesystem::path& path);
[[nodiscard]] std::vector<SetAside> set_aside_damaged(
    const std::vector<std::filesystem::path>& databases, std::string_view stamp);
[[nodiscard]] std::vector<std::filesystem::path> database_files(
    const std::filesystem::path& data_folder);
[[nodiscard]] std::expected<void, std::string> check_writable(const std::filesystem::path& folder);
[[nodiscard]] std::string unwritable_notice(const std::filesystem::path& folder);

}  // namespace host::profile
