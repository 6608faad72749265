#include "core/policy/wildcard.hpp"

#include <cstddef>

namespace host::policy {

// Greedy match with backtracking to the most recent `*` only: every `*` can absorb any
// run, so retrying just the last star is enough and the loop stays iterative.
bool wildcard_match(std::string_view pattern, std::string_view text) {
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t star = std::string_view::npos;  // position of the last `*` seen
    std::size_t star_text = 0;                  // text position that star was tried at
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            star_text = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++star_text;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace host::policy
