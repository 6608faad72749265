#include "core/download/download_folder.hpp"

#include <fstream>
#include <random>
#include <system_error>

#include "core/download/file_name.hpp"
#include "core/download/utf8_path.hpp"

namespace host::download {
namespace {

namespace fs = std::filesystem;

// More alternatives than anyone keeps of one file; past them the folder is refused.
constexpr unsigned kMaxNumber = 9999;

fs::path path_of(const fs::path& folder, std::string_view name) {
    return folder / path_from_utf8(name);
}

std::string describe(std::string_view what, const fs::path& path, const std::error_code& error) {
    return std::string(what) + " \"" + utf8_of(path) + "\": " + error.message();
}

// Ties `target` to the partial file's contents unless the name exists.
std::error_code take_name(const fs::path& partial, const fs::path& target) {
    std::error_code error;
    fs::create_hard_link(partial, target, error);
    if (!error || error == std::errc::file_exists) return error;
    // No hard links here (FAT, some network shares): an exclusive copy, which also fails
    // when the name exists.
    std::error_code copy_error;
    fs::copy_file(partial, target, fs::copy_options::none, copy_error);
    return copy_error;
}

}  // namespace

std::expected<fs::path, std::string> create_partial(const fs::path& folder, std::string_view name) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return std::unexpected(describe("cannot make the folder", folder, error));
    // An empty file of a random name of our own, then a new name for it: the standard library
    // has no exclusive creation that every C runtime honours, but a new link fails wherever
    // the name is taken.
    std::random_device random;
    const fs::path seed = folder / (".host-" + std::to_string(random()) + std::to_string(random()) +
                                    std::string(kPartialSuffix));
    {
        std::ofstream file(seed, std::ios::out | std::ios::binary | std::ios::trunc);
        if (!file.is_open()) return std::unexpected("cannot create \"" + utf8_of(seed) + "\"");
    }
    for (unsigned n = 0; n <= kMaxNumber; ++n) {
        const std::string candidate =
            (n == 0 ? std::string(name) : numbered_name(name, n)) + std::string(kPartialSuffix);
        const fs::path path = path_of(folder, candidate);
        const std::error_code taken = take_name(seed, path);
        if (taken == std::errc::file_exists) continue;
        fs::remove(seed, error);
        if (taken) return std::unexpected(describe("cannot create", path, taken));
        return path;
    }
    fs::remove(seed, error);
    return std::unexpected("no free name for \"" + std::string(name) + "\" in \"" +
                           utf8_of(folder) + "\"");
}

std::expected<fs::path, std::string> publish(const fs::path& partial, const fs::path& folder,
                                             std::string_view name) {
    for (unsigned n = 0; n <= kMaxNumber; ++n) {
        const fs::path target =
            path_of(folder, n == 0 ? std::string(name) : numbered_name(name, n));
        const std::error_code error = take_name(partial, target);
        if (error == std::errc::file_exists) continue;
        if (error) return std::unexpected(describe("cannot save", target, error));
        std::error_code ignored;
        fs::remove(partial, ignored);
        return target;
    }
    return std::unexpected("no free name for \"" + std::string(name) + "\" in \"" +
                           utf8_of(folder) + "\"");
}

}  // namespace host::download
