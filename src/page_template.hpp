// Filling the program's compiled-in pages.
//
// Contract: `html_escaped(text)` is `text` safe in HTML text and in a quoted attribute value
// (& < > " ' as character references). `fill(page, values)` returns `page` with every
// occurrence of each "{{name}}" of `values` replaced by its value as it is, in one pass (a
// value is never read for placeholders); callers escape what comes from outside. Pure.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace kalmora {

[[nodiscard]] std::string html_escaped(std::string_view text);
[[nodiscard]] std::string fill(
    std::string_view page,
    std::initializer_list<std::pair<std::string_view, std::string_view>> values);

}  // namespace kalmora
