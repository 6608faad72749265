#include "recovery_page.hpp"

namespace kalmora {
namespace {

constexpr std::string_view kPlaceholder = "{{address}}";

void append_escaped(std::string& out, std::string_view text) {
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
}

}  // namespace

std::string fill_recovery_page(std::string_view page, std::string_view address) {
    std::string out;
    out.reserve(page.size() + address.size());
    std::size_t from = 0;
    for (auto at = page.find(kPlaceholder); at != std::string_view::npos;
         at = page.find(kPlaceholder, from)) {
        out.append(page.substr(from, at - from));
        append_escaped(out, address);
        from = at + kPlaceholder.size();
    }
    out.append(page.substr(from));
    return out;
}

}  // namespace kalmora
