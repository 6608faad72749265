/*
 * Escapes text for HTML and fills named placeholders, each in one pass from left to right that
 * never reads its own output again.
 */
#include "page_template.hpp"

#include <algorithm>

namespace kalmora {

std::string html_escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

// `from` marks the first character of the page not yet copied; text before a placeholder is
// appended once the placeholder is found.
std::string fill(std::string_view page,
                 std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
    std::string out;
    out.reserve(page.size());
    std::size_t from = 0;
    for (auto open = page.find("{{"); open != std::string_view::npos;
         open = page.find("{{", from)) {
        const auto close = page.find("}}", open + 2);
        // Without a closing pair nothing more can be filled, and the rest is copied below as it
        // is.
        if (close == std::string_view::npos) break;
        const std::string_view name = page.substr(open + 2, close - open - 2);
        const auto* value = std::find_if(values.begin(), values.end(),
                                         [&](const auto& entry) { return entry.first == name; });
        out.append(page.substr(from, open - from));
        // For an unknown name only the two braces are copied and the search goes on right behind
        // them. In "{{x {{name}}" the first try reads "x {{name", finds nothing, and the second
        // still fills "name".
        if (value == values.end()) {
            out.append(page.substr(open, 2));
            from = open + 2;
            continue;
        }
        out.append(value->second);
        from = close + 2;
    }
    out.append(page.substr(from));
    return out;
}

}  // namespace kalmora
