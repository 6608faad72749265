// Locating and loading the web-platform-tests URL data for the conformance tests.
//
// Contract: `wpt_file` returns the path from the named environment variable when set,
// else <data dir>/<file>, where the data directory is $KALMORA_WPT_DIR or the directory
// compiled in from the CMake cache. `load_wpt_json` returns nullopt when the file is
// missing (tests then skip) and throws when it exists but is not valid JSON.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "usv_json.hpp"

namespace kalmora::tests {

inline std::string wpt_file(const char* override_env, const char* file_name) {
    if (const char* path = std::getenv(override_env); path != nullptr && *path != '\0') return path;
    std::string dir = KALMORA_WPT_DIR;
    if (const char* env_dir = std::getenv("KALMORA_WPT_DIR");
        env_dir != nullptr && *env_dir != '\0')
        dir = env_dir;
    return dir + "/" + file_name;
}

inline std::optional<nlohmann::json> load_wpt_json(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return kalmora::tools::parse_usv_json(text.str());
}

}  // namespace kalmora::tests
