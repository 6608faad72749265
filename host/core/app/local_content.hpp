// The local content: compiled-in files served at the host's local origin.
//
// Contract: a table from absolute path ("/index.html") to bytes that live as long as the
// program (compiled-in data, used in place). `resolve` answers a request path: the root
// stands for "/index.html"; the path itself, then the path + ".html", then the path +
// "/index.html" are looked up; failing all, "/index.html" is served. It yields nothing only
// when the table has no "/index.html" either. Pure and thread-safe once filled.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace host {

class LocalContent {
  public:
    struct Entry {
        std::string_view path;  // the table key that was served
        std::span<const unsigned char> data;
        std::string_view mime_type;
    };

    // Adds or replaces one file. A path without a leading "/" gets one.
    void add(std::string_view path, std::span<const unsigned char> data);
    bool empty() const { return files_.empty(); }
    std::size_t size() const { return files_.size(); }

    std::optional<Entry> resolve(std::string_view request_path) const;

  private:
    std::optional<Entry> find(const std::string& path) const;
    std::map<std::string, std::span<const unsigned char>, std::less<>> files_;
};

// Content type by file extension (case-insensitive); "application/octet-stream" when
// the extension is unknown.
std::string_view mime_type_for(std::string_view path);

}  // namespace host
