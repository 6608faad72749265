// POSIX path operations offered to pages by the `path` facility.
//
// Contract: pure text functions with POSIX semantics ('/' is the only separator, a path is
// absolute when it starts with '/'), no file-system access, never fail:
//   normalize("a//b/../c/") == "a/c/", normalize("") == ".", normalize("/..") == "/"
//   join({"a", "", "/b", "c/.."}) == "a/b", join({}) == "."
//   resolve(cwd, {"a", "/b", "c"}) == "/b/c" (right-most absolute wins, else cwd first;
//     the result is normalized and carries no trailing '/', except for "/")
//   dirname("/a/b/") == "/a", dirname("a") == ".", dirname("/") == "/"
//   basename("/a/b.txt/") == "b.txt"; extname("a.tar.gz") == ".gz", extname(".rc") == ""
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host::facilities {

bool is_absolute(std::string_view path);
std::string normalize(std::string_view path);
std::string join(const std::vector<std::string>& parts);
std::string resolve(std::string_view cwd, const std::vector<std::string>& parts);
std::string dirname(std::string_view path);
std::string basename(std::string_view path);
std::string extname(std::string_view path);

}  // namespace host::facilities
