// Parts: the parsed form of one component's pattern text, and the options that shape
// parsing and matching of a component.
//
// Contract: a part is fixed text, a segment wildcard (a named group matching up to the
// next delimiter), a full wildcard (matching anything) or a custom regular expression,
// with an optional modifier and fixed prefix and suffix text. Plain data, no behaviour.
#pragma once

#include <string>
#include <vector>

namespace host::urlpattern {

enum class PartType { FixedText, Regexp, SegmentWildcard, FullWildcard };
enum class Modifier { None, Optional, ZeroOrMore, OneOrMore };

struct Part {
    PartType type = PartType::FixedText;
    std::string value;  // fixed text, or the regular expression of a Regexp part
    Modifier modifier = Modifier::None;
    std::string name;
    std::string prefix;
    std::string suffix;
};

using PartList = std::vector<Part>;

// Delimiter and prefix are a single ASCII character or '\0' for none.
struct ComponentOptions {
    char delimiter = '\0';
    char prefix = '\0';
    bool ignore_case = false;
};

inline constexpr ComponentOptions kDefaultOptions{};
inline constexpr ComponentOptions kHostnameOptions{'.', '\0', false};
inline constexpr ComponentOptions kPathnameOptions{'/', '/', false};

}  // namespace host::urlpattern
