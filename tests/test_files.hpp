// Reading files of the source tree in tests.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

namespace shell_test {

inline std::string read_source_file(const std::string& relative) {
    std::ifstream in(std::string(KALMORA_SOURCE_DIR) + "/" + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace shell_test
