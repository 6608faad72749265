/*
 * Keeps a table from absolute path to file bytes and answers request paths from it through a chain
 * of fallbacks. Both add and resolve pass their path through absolute(), so keys and lookups agree
 * on the leading slash; find then does an exact, case-sensitive lookup and attaches the content
 * type. No bytes are copied: an Entry views the caller's data and the table's own key, so both
 * must outlive it.
 */
#include "core/app/local_content.hpp"

#include <array>
#include <utility>

namespace host {
namespace {

std::string absolute(std::string_view path) {
    std::string out;
    if (path.empty() || path.front() != '/') out.push_back('/');
    out.append(path);
    return out;
}

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

void LocalContent::add(std::string_view path, std::span<const unsigned char> data) {
    files_.insert_or_assign(absolute(path), data);
}

std::optional<LocalContent::Entry> LocalContent::find(const std::string& path) const {
    const auto it = files_.find(path);
    if (it == files_.end()) return std::nullopt;
    // The path is taken from the stored key, not from the argument, because resolve passes
    // temporary strings whose views would dangle.
    return Entry{it->first, it->second, mime_type_for(it->first)};
}

std::optional<LocalContent::Entry> LocalContent::resolve(std::string_view request_path) const {
    std::string path = absolute(request_path);
    if (path == "/") path = "/index.html";
    // For "/docs/" the lookups are "/docs/", "/docs/.html", "/docs/index.html" and last
    // "/index.html"; the first hit wins.
    if (auto hit = find(path)) return hit;
    if (auto hit = find(path + ".html")) return hit;
    // A directory path may or may not end in "/"; either way one separator goes before index.html.
    std::string dir = path;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (auto hit = find(dir + "/index.html")) return hit;
    return find("/index.html");
}

std::string_view mime_type_for(std::string_view path) {
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: in "/v1.2/readme" the dot is at 3 and the
    // slash at 5, so the file has no extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return "application/octet-stream";
    std::string ext;
    for (char c : path.substr(dot + 1)) ext.push_back(lower(c));
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 18> kTypes{{
        {"html", "text/html"},
        {"htm", "text/html"},
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"css", "text/css"},
        {"json", "application/json"},
        {"svg", "image/svg+xml"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"ico", "image/vnd.microsoft.icon"},
        {"txt", "text/plain"},
        {"wasm", "application/wasm"},
        {"woff", "font/woff"},
        {"woff2", "font/woff2"},
        {"ttf", "font/ttf"},
    }};
    for (const auto& [e, type] : kTypes) {
        if (e == ext) return type;
    }
    return "application/octet-stream";
}

}  // namespace host
