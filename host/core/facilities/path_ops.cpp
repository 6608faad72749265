/*
 * Pure text operations on '/'-separated paths; nothing here consults the file system, so symbolic
 * links are not followed. normalize, join and resolve all end in fold_segments, which returns a
 * body without outer slashes, and the callers put back the leading or trailing one. dirname,
 * basename and extname instead cut the text as given, without folding "..".
 */
#include "core/facilities/path_ops.hpp"

namespace host::facilities {
namespace {

// Drops "." and empty segments and folds ".." into its parent. Leading ".." segments of
// a relative path stay; on an absolute path they are dropped (the root's parent is root).
std::string fold_segments(std::string_view path, bool absolute) {
    // Views into path, so nothing is copied until the result is assembled.
    std::vector<std::string_view> kept;
    std::size_t pos = 0;
    while (pos <= path.size()) {
        std::size_t end = path.find('/', pos);
        if (end == std::string_view::npos) end = path.size();
        std::string_view seg = path.substr(pos, end - pos);
        pos = end + 1;
        if (seg.empty() || seg == ".") continue;
        if (seg == "..") {
            // A kept ".." cannot be cancelled by another: "a/../../b" drops "a", keeps the second
            // ".." and gives "../b". The absolute "/a/../../b" gives "b".
            if (!kept.empty() && kept.back() != "..") {
                kept.pop_back();
            } else if (!absolute) {
                kept.push_back(seg);
            }
            continue;
        }
        kept.push_back(seg);
    }
    std::string out;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i) out.push_back('/');
        out.append(kept[i]);
    }
    return out;
}

// The end of the path without its trailing slashes (0 when it is all slashes).
std::size_t end_without_trailing_slashes(std::string_view path) {
    std::size_t end = path.size();
    while (end > 0 && path[end - 1] == '/') --end;
    return end;
}

}  // namespace

bool is_absolute(std::string_view path) {
    return !path.empty() && path.front() == '/';
}

std::string normalize(std::string_view path) {
    if (path.empty()) return ".";
    const bool absolute = is_absolute(path);
    // Noted before folding, which loses the final slash.
    const bool trailing = path.back() == '/';
    std::string body = fold_segments(path, absolute);
    if (body.empty() && !absolute) body = ".";
    // An empty body here means the root; adding a slash would turn "/" into "//".
    if (trailing && !body.empty()) body.push_back('/');
    return absolute ? "/" + body : body;
}

std::string join(const std::vector<std::string>& parts) {
    std::string joined;
    for (const auto& part : parts) {
        // Skipping empty parts keeps {"", "a"} relative; a separator after the empty part would
        // make it "/a".
        if (part.empty()) continue;
        if (!joined.empty()) joined.push_back('/');
        joined.append(part);
    }
    return normalize(joined);
}

std::string resolve(std::string_view cwd, const std::vector<std::string>& parts) {
    std::string joined;
    bool absolute = false;
    // Walks from the right and stops at the first absolute part, as earlier ones no longer matter:
    // {"/a", "/c", "d"} gives "/c/d".
    for (auto it = parts.rbegin(); it != parts.rend() && !absolute; ++it) {
        if (it->empty()) continue;
        if (!joined.empty()) joined.insert(0, 1, '/');
        joined.insert(0, *it);
        absolute = is_absolute(*it);
    }
    if (!absolute) {
        if (!joined.empty()) joined.insert(0, 1, '/');
        // Reached when no part is absolute; with no parts at all the result is cwd, folded.
        joined.insert(0, cwd);
    }
    const std::string body = fold_segments(joined, true);
    return "/" + body;
}

std::string dirname(std::string_view path) {
    if (path.empty()) return ".";
    const std::size_t end = end_without_trailing_slashes(path);
    if (end == 0) return "/";
    const std::size_t slash = path.substr(0, end).rfind('/');
    if (slash == std::string_view::npos) return ".";
    // Skips a run of slashes, so "a//b" gives "a", not "a/".
    std::size_t dir_end = slash;
    while (dir_end > 0 && path[dir_end - 1] == '/') --dir_end;
    if (dir_end == 0) return "/";
    return std::string(path.substr(0, dir_end));
}

// Trailing slashes are ignored: "a/b/" gives "b", while "/" gives an empty name.
std::string basename(std::string_view path) {
    const std::size_t end = end_without_trailing_slashes(path);
    const std::string_view trimmed = path.substr(0, end);
    const std::size_t slash = trimmed.rfind('/');
    return std::string(slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1));
}

std::string extname(std::string_view path) {
    const std::string base = basename(path);
    // The last dot counts: "a.tar.gz" gives ".gz", and "a." gives ".".
    const std::size_t dot = base.rfind('.');
    // No dot, or the only dot starts the name (".profile"), or the name is "..": no extension.
    if (dot == std::string::npos || dot == 0 || base == "..") return {};
    return base.substr(dot);
}

}  // namespace host::facilities
