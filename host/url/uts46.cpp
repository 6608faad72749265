/*
 * Turns a Unicode domain into its ASCII form, or into nothing if a step refuses it. The whole
 * domain is mapped and normalized first and then split at dots; labels starting with "xn--" are
 * decoded so that the validity checks see their Unicode text. The bidi rule waits until the labels
 * are all known, because one label can make it apply to the others. Output is built from the
 * normalized source, not from the decoded text, and strict mode measures the finished ASCII
 * string.
 */
#include "url/uts46.hpp"

#include <algorithm>
#include <vector>

#include "url/bidi_rule.hpp"
#include "url/idna_mapping_table.hpp"
#include "url/joiner_rule.hpp"
#include "url/nfc.hpp"
#include "url/punycode.hpp"
#include "url/unicode_data_table.hpp"
#include "url/utf8.hpp"

namespace host::url {
namespace {

constexpr std::u32string_view kAcePrefix = U"xn--";
constexpr std::size_t kMaxLabelLength = 63;
constexpr std::size_t kMaxDomainLength = 253;

const idna_table::Range& range_of(char32_t c) {
    const idna_table::Range* begin = idna_table::kRanges;
    const idna_table::Range* end = begin + idna_table::kRangeCount;
    // Finds the first range that starts after c and steps back one, so the table must be sorted by
    // first and leave no gaps. With ranges starting at 0, 10 and 20, c = 15 stops at 20 and yields
    // the one at 10.
    const auto* it = std::upper_bound(
        begin, end, c, [](char32_t value, const idna_table::Range& r) { return value < r.first; });
    return *(it - 1);  // the first range starts at U+0000
}

// The mapping step; nullopt when a disallowed code point is found.
std::optional<std::u32string> map_code_points(std::u32string_view domain) {
    std::u32string out;
    out.reserve(domain.size());
    for (const char32_t c : domain) {
        if (c < 0x80 && !(c >= U'A' && c <= U'Z')) {
            // This shortcut also lets ASCII such as "_" or a space through; strict mode refuses
            // those later, in is_valid_label.
            out.push_back(c);  // ASCII other than upper case is valid
            continue;
        }
        const idna_table::Range& range = range_of(c);
        switch (range.status) {
            case 'M':
            case 'I': {
                // One code point can become several, or vanish if the mapping is empty.
                const std::string_view mapping = range.mapping;
                for (std::size_t pos = 0; pos < mapping.size();)
                    out.push_back(utf8::next(mapping, pos));
                break;
            }
            case 'X':
                return std::nullopt;
            default:  // valid and deviation (kept: processing is non-transitional)
                out.push_back(c);
        }
    }
    return out;
}

bool is_ascii(std::u32string_view text) {
    return std::all_of(text.begin(), text.end(), [](char32_t c) { return c < 0x80; });
}

bool is_std3_ascii(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9') || c == U'-';
}

// The validity criteria for one label, all but the bidi rule (which needs the whole domain).
// `decoded`: the label came from Punycode, so normalization and statuses are not yet known.
bool is_valid_label(std::u32string_view label, bool decoded, bool strict) {
    if (label.empty()) return true;
    // Labels that were not decoded come from text that has already passed through to_nfc.
    if (decoded && !is_nfc(label)) return false;
    if (strict) {
        // CheckHyphens: no "--" in the third and fourth places (which covers "xn--"), no
        // hyphen at either end.
        if (label.size() >= 4 && label[2] == U'-' && label[3] == U'-') return false;
        if (label.front() == U'-' || label.back() == U'-') return false;
    } else if (label.starts_with(kAcePrefix)) {
        // An "xn--" label has been decoded before it gets here, so this catches one whose decoded
        // text starts with "xn--" again.
        return false;
    }
    if ((unicode_data::record_of(label.front()).flags & unicode_data::kFlagMark) != 0) return false;
    for (const char32_t c : label) {
        // Splitting leaves no dots in a label, so one found here came out of Punycode and would
        // add a label boundary.
        if (c == U'.') return false;
        if (strict && c < 0x80 && !is_std3_ascii(c)) return false;
        if (decoded) {
            const char status = range_of(c).status;
            // Decoded text has bypassed map_code_points, so a code point that the mapping would
            // have changed, such as U+00C4, is an error here and is not converted.
            if (status != 'V' && status != 'D') return false;
        }
    }
    return satisfies_joiner_rules(label);
}

bool has_dns_length(const std::string& domain) {
    std::string_view rest = domain;
    if (rest.ends_with('.')) rest.remove_suffix(1);  // the root label
    // An empty domain and a lone "." both end here, while "a..b" fails below on its zero length.
    if (rest.empty() || rest.size() > kMaxDomainLength) return false;
    while (true) {
        const std::size_t dot = rest.find('.');
        const std::size_t length = dot == std::string_view::npos ? rest.size() : dot;
        if (length == 0 || length > kMaxLabelLength) return false;
        if (dot == std::string_view::npos) return true;
        rest.remove_prefix(dot + 1);
    }
}

struct Label {
    std::u32string text;  // the Unicode form: decoded when it came as "xn--"
    bool was_ace = false;
    std::size_t source_begin = 0;  // the label's place in the normalized domain
    std::size_t source_size = 0;
};

}  // namespace

std::optional<std::string> uts46_to_ascii(std::u32string_view domain, bool strict) {
    const auto mapped = map_code_points(domain);
    if (!mapped) return std::nullopt;
    const std::u32string normalized = to_nfc(*mapped);

    std::vector<Label> labels;
    bool bidi_domain = false;
    std::size_t begin = 0;
    while (true) {
        const std::size_t dot = normalized.find(U'.', begin);
        const std::size_t end = dot == std::u32string::npos ? normalized.size() : dot;
        Label label{normalized.substr(begin, end - begin), false, begin, end - begin};
        if (label.text.starts_with(kAcePrefix)) {
            if (!is_ascii(label.text)) return std::nullopt;
            const std::string ace =
                utf8::encode(std::u32string_view(label.text).substr(kAcePrefix.size()));
            auto decoded = punycode_decode(ace);
            // Punycode that yields nothing or plain ASCII is refused; otherwise "xn--abc-" would
            // be a second spelling of "abc".
            if (!decoded || decoded->empty() || is_ascii(*decoded)) return std::nullopt;
            label.text = *std::move(decoded);
            label.was_ace = true;
        }
        if (!is_valid_label(label.text, label.was_ace, strict)) return std::nullopt;
        bidi_domain = bidi_domain || is_bidi_domain_label(label.text);
        labels.push_back(std::move(label));
        // A trailing dot gives a last, empty label, which is_valid_label accepts, so "a." keeps
        // its dot in the output.
        if (dot == std::u32string::npos) break;
        begin = dot + 1;
    }
    if (bidi_domain) {
        for (const Label& label : labels)
            if (!satisfies_bidi_rule(label.text)) return std::nullopt;
    }

    std::string out;
    out.reserve(normalized.size() + 8);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (i > 0) out.push_back('.');
        const Label& label = labels[i];
        const std::u32string_view source =
            std::u32string_view(normalized).substr(label.source_begin, label.source_size);
        // A label that came as "xn--" is ASCII in the source and is copied back, not encoded
        // afresh.
        if (is_ascii(source)) {
            for (const char32_t c : source) out.push_back(static_cast<char>(c));
            continue;
        }
        const auto encoded = punycode_encode(source);
        if (!encoded) return std::nullopt;
        out += "xn--";
        out += *encoded;
    }
    if (strict && !has_dns_length(out)) return std::nullopt;
    return out;
}

}  // namespace host::url
