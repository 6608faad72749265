/*
 * Checks how a table of registered files answers request paths, and how a MIME type follows from a
 * path's extension. Tests fill a LocalContent through add() with byte views of strings, then
 * compare what resolve() returns with the file expected. Later tests cut the table down to one
 * file, to show that the fallback depends on /index.html being there.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app/local_content.hpp"

namespace {

// The span views the string's characters without copying them, so the string must outlive every
// use of the span. The length excludes the terminating null.
std::span<const unsigned char> bytes(const std::string& s) {
    return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

// These live at namespace scope because table() hands out views of them in content that outlasts
// the call. Each text is different, so comparing bytes shows which file was served.
const std::string kIndex = "<index>";
const std::string kAbout = "<about>";
const std::string kDocs = "<docs index>";
const std::string kScript = "js";

host::LocalContent table() {
    host::LocalContent c;
    c.add("/index.html", bytes(kIndex));
    c.add("/about.html", bytes(kAbout));
    c.add("docs/index.html", bytes(kDocs));  // no leading slash: added as /docs/index.html
    c.add("/app.js", bytes(kScript));
    return c;
}

TEST(LocalContent, ResolvesRequestPathsInLookupOrder) {
    struct Case {
        std::string request;
        std::string served_path;
        std::string mime;
    };
    // For "/docs" there is no such file and no "/docs.html", so "/docs/index.html" answers. The
    // missing .png comes back as text/html because the type describes the file served, not the one
    // requested.
    const std::vector<Case> cases = {
        {"/", "/index.html", "text/html"},
        {"", "/index.html", "text/html"},
        {"/index.html", "/index.html", "text/html"},
        {"index.html", "/index.html", "text/html"},
        {"/about", "/about.html", "text/html"},  // path + ".html"
        {"/about.html", "/about.html", "text/html"},
        {"/docs", "/docs/index.html", "text/html"},  // path + "/index.html"
        {"/docs/", "/docs/index.html", "text/html"},
        {"/app.js", "/app.js", "text/javascript"},
        {"/missing", "/index.html", "text/html"},  // fallback
        {"/deep/missing/file.png", "/index.html", "text/html"},
        {"/ABOUT", "/index.html", "text/html"},  // paths are case-sensitive
    };
    const auto content = table();
    for (const auto& c : cases) {
        SCOPED_TRACE("request " + c.request);
        const auto hit = content.resolve(c.request);
        ASSERT_TRUE(hit.has_value());
        EXPECT_EQ(hit->path, c.served_path);
        EXPECT_EQ(hit->mime_type, c.mime);
    }
    // The string is built from pointer and length, since the data need not end in a null. Both
    // temporary results live until the end of the full expression, so the pointer is still valid
    // while the bytes are copied.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(content.resolve("/docs")->data.data()),
                          content.resolve("/docs")->data.size()),
              kDocs);
}

TEST(LocalContent, SingleIndexServesEveryPath) {
    host::LocalContent c;
    c.add("/index.html", bytes(kIndex));
    for (const char* request : {"/", "/index.html", "/nothing/here", "/x.css"}) {
        const auto hit = c.resolve(request);
        ASSERT_TRUE(hit) << request;
        EXPECT_EQ(hit->path, "/index.html") << request;
    }
}

// With no /index.html the fallback has nothing to serve and the result is empty, while an exact
// match still works.
TEST(LocalContent, NoIndexMeansNothingForUnknownPaths) {
    host::LocalContent c;
    c.add("/app.js", bytes(kScript));
    EXPECT_FALSE(c.resolve("/"));
    EXPECT_FALSE(c.resolve("/other"));
    EXPECT_TRUE(c.resolve("/app.js"));
}

// Extensions match in either case, unlike request paths. A dot in a folder name, as in
// "/dir.d/file", gives the file no known type.
TEST(LocalContent, MimeTypesByExtension) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/a.html", "text/html"},
        {"/a.HTM", "text/html"},
        {"/a.css", "text/css"},
        {"/a.mjs", "text/javascript"},
        {"/a.json", "application/json"},
        {"/a.svg", "image/svg+xml"},
        {"/a.png", "image/png"},
        {"/a.woff2", "font/woff2"},
        {"/a", "application/octet-stream"},
        {"/dir.d/file", "application/octet-stream"},
        {"/a.unknown", "application/octet-stream"},
    };
    for (const auto& [path, mime] : cases) EXPECT_EQ(host::mime_type_for(path), mime) << path;
}

}  // namespace
