// Values nested deeper than the bridge allows, and the parse that stands them in for a marker.
//
// Contract: `parse_depth_limited(text, max_depth)` parses one JSON text like nlohmann's
// parser (strict, no comments) but builds at most `max_depth` levels of arrays and objects:
// every array or object that would open level `max_depth + 1` is skipped whole and its place
// holds the deep-value marker. It works without recursion, so any nesting in the text is
// fine, and the value it returns is at most `max_depth` levels deep plus the marker leaves,
// so nothing that walks it (dump, copy, compare, destroy) goes deeper than that. It fails
// with "message is not valid JSON" on bad text. The marker is a binary value (which JSON
// text can never produce) with a subtype of its own; `is_deep_value` tells it apart,
// `contains_deep_value` looks for it anywhere in a value. Pure; never throws except for
// allocation failure.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace host::bridge {

// The reason the argument readers give for a member that held the marker.
inline constexpr std::string_view kDeepValueReason = "nested deeper than 128 levels";

nlohmann::json deep_value_marker();
bool is_deep_value(const nlohmann::json& value);
bool contains_deep_value(const nlohmann::json& value);

struct DepthLimitedValue {
    nlohmann::json value;
    std::size_t replaced = 0;  // how many subtrees the marker stands for
};

[[nodiscard]] std::expected<DepthLimitedValue, std::string> parse_depth_limited(
    std::string_view text, std::size_t max_depth);

}  // namespace host::bridge
