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
//  - `database_files(data_folder, stores)`: the SQLite stores the engine keeps under its data
//    folder (a few levels deep), as `stores` names them for the engine in use.
//  - `check_writable(folder)`: makes the folder if needed and writes and removes a file in
//    it; answers why not where that fails.
//  - `unwritable_notice(folder)`: the German notice for the user.
//  - `check_profile(folder, stores, stamp)`: all of the above in the order the start needs:
//    a folder that cannot be written is said (a diagnostic line and the notice) and nothing
//    in it is touched; otherwise its damaged stores are set aside and each one is said.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host::profile {

// How an engine names its SQLite stores: whole file names, and endings of file names.
struct StoreNames {
    std::vector<std::string_view> names;
    std::vector<std::string_view> endings;
};

struct SetAside {
    std::filesystem::path from;
    std::filesystem::path to;  // empty when it could not be moved
    std::string error;
};

[[nodiscard]] bool is_damaged_database(const std::filesystem::path& path);
[[nodiscard]] std::vector<SetAside> set_aside_damaged(
    const std::vector<std::filesystem::path>& databases, std::string_view stamp);
[[nodiscard]] std::vector<std::filesystem::path> database_files(
    const std::filesystem::path& data_folder, const StoreNames& stores);
[[nodiscard]] std::expected<void, std::string> check_writable(const std::filesystem::path& folder);
[[nodiscard]] std::string unwritable_notice(const std::filesystem::path& folder);

struct ProfileReport {
    bool writable = true;
    std::vector<std::string> diagnostics;  // one line each, for the diagnostic stream
    std::optional<std::string> notice;     // for a desktop notification
};

[[nodiscard]] ProfileReport check_profile(const std::filesystem::path& folder,
                                          const StoreNames& stores, std::string_view stamp);

}  // namespace host::profile
