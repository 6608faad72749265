// File-system paths to and from UTF-8 text, the same on every platform.
//
// Contract: `path_from_utf8` reads UTF-8 text as a path (on Windows not through the ANSI
// code page); `utf8_of` writes a path as UTF-8 text (on POSIX systems the path's bytes as they
// are). Pure.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace host::download {

[[nodiscard]] inline std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

[[nodiscard]] inline std::string utf8_of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace host::download
