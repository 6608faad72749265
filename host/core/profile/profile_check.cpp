/*
 * Makes a profile folder ready for use: it proves that files can be written there, finds the
 * stores by name, and renames those whose header shows damage. check_profile sets the order. A
 * failed write test ends it before any store is looked at; otherwise the whole folder is searched
 * first and the renames follow, so the search never walks a folder that is changing under it. File
 * system errors end up as report text or as a shorter list of files.
 */
#include "core/profile/profile_check.hpp"

#include <array>
#include <cstdint>
#include <fstream>
#include <system_error>

#include "core/download/utf8_path.hpp"

namespace host::profile {
namespace {

namespace fs = std::filesystem;

// The SQLite database header (the file format's first 100 bytes).
constexpr std::size_t kHeaderSize = 100;
// The length is given because the final zero byte belongs to the magic; a view made from the plain
// literal would stop before it.
constexpr std::string_view kMagic{"SQLite format 3\0", 16};
constexpr std::array<std::string_view, 3> kCompanions = {"-wal", "-shm", "-journal"};

// The first byte is the most significant: 0x10 0x00 gives 4096. The count must not exceed 4, or
// the high bytes are shifted out.
std::uint32_t big_endian(const unsigned char* bytes, std::size_t count) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i) value = (value << 8) | bytes[i];
    return value;
}

bool is_store_name(const fs::path& path, const StoreNames& stores) {
    const auto name = path.filename().string();
    for (const auto whole : stores.names)
        if (name == whole) return true;
    for (const auto ending : stores.endings)
        if (name.ends_with(ending)) return true;
    return false;
}

}  // namespace

bool is_damaged_database(const fs::path& path) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    // A size that cannot be read, as for a missing file, counts as not damaged, so nothing is
    // renamed on its account.
    if (error || size == 0) return false;
    if (size < kHeaderSize) return true;
    std::ifstream file(path, std::ios::binary);
    std::array<unsigned char, kHeaderSize> header{};
    if (!file.read(reinterpret_cast<char*>(header.data()), header.size())) return true;
    if (std::string_view(reinterpret_cast<const char*>(header.data()), kMagic.size()) != kMagic)
        return true;
    std::uint32_t page_size = big_endian(&header[16], 2);
    // Two bytes cannot hold 65536, so the format writes 1 for it.
    if (page_size == 1) page_size = 65536;
    // A power of two shares no bit with the number below it: 4096 & 4095 is 0, but 1000 & 999 is
    // 992.
    if (page_size < 512 || page_size > 65536 || (page_size & (page_size - 1)) != 0) return true;
    // The size in pages holds when its "valid for" counter matches the change counter.
    const std::uint32_t pages = big_endian(&header[28], 4);
    const bool size_valid = pages != 0 && big_endian(&header[24], 4) == big_endian(&header[92], 4);
    // Widened before multiplying: 1048576 pages of 4096 bytes are 2^32, which would wrap to 0 in
    // 32 bits. Only a file shorter than stated is damaged; a longer one passes.
    return size_valid && size < std::uintmax_t{pages} * page_size;
}

std::vector<SetAside> set_aside_damaged(const std::vector<fs::path>& databases,
                                        std::string_view stamp) {
    std::vector<SetAside> out;
    for (const auto& database : databases) {
        if (!is_damaged_database(database)) continue;
        const std::string suffix = ".damaged-" + std::string(stamp);
        SetAside moved{database, database, {}};
        moved.to += suffix;
        std::error_code error;
        fs::rename(database, moved.to, error);
        if (error) {
            // The empty path is the sign of failure that check_profile tests for.
            moved.to.clear();
            moved.error = error.message();
        } else {
            // Companions move only after their database has. Left behind, an old journal or log
            // could be taken as belonging to the new database of the same name.
            for (const auto companion : kCompanions) {
                fs::path from = database;
                from += companion;
                // Looks at the link itself, so a symbolic link with a missing target is moved too.
                if (!fs::exists(fs::symlink_status(from, error))) continue;
                fs::path to = from;
                to += suffix;
                fs::rename(from, to, error);
            }
        }
        out.push_back(std::move(moved));
    }
    return out;
}

std::vector<fs::path> database_files(const fs::path& data_folder, const StoreNames& stores) {
    std::vector<fs::path> out;
    std::error_code error;
    if (!fs::is_directory(data_folder, error)) return out;
    // A few levels only: the engine's stores sit near the top of its folder.
    constexpr int kDepth = 8;
    for (fs::recursive_directory_iterator it(data_folder, error), end; !error && it != end;
         it.increment(error)) {
        // Entries directly in the folder have depth 0, so files down to depth 8 are listed and
        // folders at that depth are not entered. This must be set before the increment, which
        // would otherwise descend.
        if (it.depth() >= kDepth) it.disable_recursion_pending();
        if (it->is_regular_file(error) && is_store_name(it->path(), stores))
            out.push_back(it->path());
    }
    return out;
}

std::expected<void, std::string> check_writable(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return std::unexpected(error.message());
    const fs::path probe = folder / ".write-check";
    {
        std::ofstream file(probe, std::ios::binary | std::ios::trunc);
        // The flush forces the buffered bytes out, so a full disk shows up here. The enclosing
        // block closes the file before it is removed.
        if (!file || !(file << "ok") || !file.flush())
            return std::unexpected("files cannot be written there");
    }
    fs::remove(probe, error);
    return {};
}

std::string unwritable_notice(const fs::path& folder) {
    return "Die Anmeldung wird nicht gespeichert: Der Ordner \u201E" + download::utf8_of(folder) +
           "\u201C kann nicht beschrieben werden. Sie m\u00FCssen sich bei jedem Start neu "
           "anmelden.";
}

ProfileReport check_profile(const fs::path& folder, const StoreNames& stores,
                            std::string_view stamp) {
    ProfileReport report;
    const std::string shown = download::utf8_of(folder);
    // Returning here leaves the stores of an unwritable folder untouched.
    if (auto writable = check_writable(folder); !writable) {
        report.writable = false;
        report.diagnostics.push_back("the profile folder " + shown + " cannot be written (" +
                                     writable.error() + "): sign-ins and stored data are not kept");
        report.notice = unwritable_notice(folder);
        return report;
    }
    for (const auto& moved : set_aside_damaged(database_files(folder, stores), stamp)) {
        if (moved.to.empty())
            report.diagnostics.push_back("the damaged store " + download::utf8_of(moved.from) +
                                         " could not be set aside: " + moved.error);
        else
            report.diagnostics.push_back("the damaged store " + download::utf8_of(moved.from) +
                                         " was set aside as " + download::utf8_of(moved.to) +
                                         "; the engine starts it afresh");
    }
    return report;
}

}  // namespace host::profile
