// The download folder: the partial file a download is written to, and its final name.
//
// Contract: `create_partial(folder, name)` makes a new, empty file for a download of the safe
// file name `name` in `folder` (made when missing): "<name>.part", or "<numbered name>.part"
// when that is taken; an existing file is never opened (the name is taken by a new link to an
// empty file, which fails where the name exists). `publish(partial, folder, name)` gives
// the finished partial file its final name in `folder`: `name` when it is free, else the first
// free `numbered_name(name, n)`. An existing file is never replaced or touched (the name is
// taken by a new hard link, which fails when the name exists; where the file system has no
// hard links, by an exclusive copy), and the partial file is gone afterwards. Both answer the
// path, or why the file system refused; a refused `publish` leaves the partial file in place.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace host::download {

inline constexpr std::string_view kPartialSuffix = ".part";

[[nodiscard]] std::expected<std::filesystem::path, std::string> create_partial(
    const std::filesystem::path& folder, std::string_view name);

[[nodiscard]] std::expected<std::filesystem::path, std::string> publish(
    const std::filesystem::path& partial, const std::filesystem::path& folder,
    std::string_view name);

}  // namespace host::download
