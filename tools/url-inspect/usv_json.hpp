// Reading JSON whose strings may hold unpaired UTF-16 surrogate escapes ("\ud800").
//
// Contract: `replace_lone_surrogates` rewrites every "\uXXXX" escape that is an unpaired
// surrogate to "\uFFFD", the way a JavaScript string becomes a USVString, and leaves
// everything else (paired surrogates included) byte for byte. `parse_usv_json` then
// parses with nlohmann-json; it throws nlohmann::json::parse_error on malformed JSON.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kalmora::tools {

inline std::string replace_lone_surrogates(std::string_view text) {
    auto hex4 = [&](std::size_t at, unsigned& value) {
        if (at + 4 > text.size()) return false;
        value = 0;
        for (std::size_t i = at; i < at + 4; ++i) {
            const char ch = text[i];
            unsigned digit = 0;
            if (ch >= '0' && ch <= '9')
                digit = unsigned(ch - '0');
            else if (ch >= 'a' && ch <= 'f')
                digit = unsigned(ch - 'a' + 10);
            else if (ch >= 'A' && ch <= 'F')
                digit = unsigned(ch - 'A' + 10);
            else
                return false;
            value = value * 16 + digit;
        }
        return true;
    };
    auto is_high = [](unsigned v) { return v >= 0xD800 && v <= 0xDBFF; };
    auto is_low = [](unsigned v) { return v >= 0xDC00 && v <= 0xDFFF; };

    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out.push_back(text[i++]);
            continue;
        }
        if (text[i + 1] != 'u') {  // any other escape: copy both characters
            out.append(text.substr(i, 2));
            i += 2;
            continue;
        }
        unsigned value = 0;
        if (!hex4(i + 2, value)) {  // malformed; the JSON parser reports it
            out.append(text.substr(i, 2));
            i += 2;
            continue;
        }
        if (is_high(value)) {
            unsigned next = 0;
            if (i + 7 < text.size() && text[i + 6] == '\\' && text[i + 7] == 'u' &&
                hex4(i + 8, next) && is_low(next)) {
                out.append(text.substr(i, 12));
                i += 12;
                continue;
            }
            out.append("\\uFFFD");
        } else if (is_low(value)) {
            out.append("\\uFFFD");
        } else {
            out.append(text.substr(i, 6));
        }
        i += 6;
    }
    return out;
}

template <typename Json = nlohmann::json>
Json parse_usv_json(std::string_view text) {
    return Json::parse(replace_lone_surrogates(text));
}

}  // namespace kalmora::tools
