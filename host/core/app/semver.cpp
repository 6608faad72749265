/*
 * Parses and prints semantic versions. parse_semver cuts the text from the outside in, first build
 * metadata, then pre-release, then the three core numbers, and hands the pieces to number and
 * identifiers, which check them. Failures are built by bad, so a message quotes the whole input
 * and not just the piece at fault. The pieces are views into the caller's text; only identifiers
 * kept in the result are copied.
 */
#include "core/app/semver.hpp"

#include <limits>

namespace host {
namespace {

bool is_ident_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

bool all_digits(std::string_view s) {
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    // An empty string is not a number, so number needs no length check of its own and may read
    // part[0] afterwards.
    return !s.empty();
}

std::unexpected<HostError> bad(std::string_view text, std::string_view why) {
    return std::unexpected(
        HostError{"invalid version \"" + std::string(text) + "\": " + std::string(why)});
}

// One numeric core part: digits, no leading zero unless it is "0", fits in 64 bits.
[[nodiscard]] std::expected<std::uint64_t, HostError> number(std::string_view whole,
                                                             std::string_view part,
                                                             std::string_view what) {
    if (!all_digits(part)) return bad(whole, std::string(what) + " is not a number");
    if (part.size() > 1 && part[0] == '0')
        return bad(whole, std::string(what) + " has a leading zero");
    std::uint64_t value = 0;
    for (char c : part) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, since unsigned arithmetic would wrap silently. The limit is
        // 18446744073709551615: with value 1844674407370955161, digit 5 gives a bound of
        // 1844674407370955161 and passes, digit 6 gives 1844674407370955160 and is refused.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
            return bad(whole, std::string(what) + " is too large");
        value = value * 10 + digit;
    }
    return value;
}

[[nodiscard]] std::expected<std::vector<std::string>, HostError> identifiers(std::string_view whole,
                                                                             std::string_view part,
                                                                             bool pre_release) {
    std::vector<std::string> out;
    const std::string_view what = pre_release ? "pre-release" : "build metadata";
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = part.find('.', start);
        const std::string_view id =
            part.substr(start, dot == std::string_view::npos ? part.npos : dot - start);
        // Catches an empty part as well as leading, trailing and doubled dots: "1.0.0-" and
        // "1.0.0-a..b" both fail here.
        if (id.empty()) return bad(whole, std::string(what) + " has an empty identifier");
        for (char c : id) {
            if (!is_ident_char(c))
                return bad(whole, std::string(what) + " has a character outside [0-9A-Za-z-]");
        }
        // Concerns all-digit pre-release identifiers alone: "01" fails, "0" and "0a" pass, and
        // build metadata may hold "001".
        if (pre_release && all_digits(id) && id.size() > 1 && id[0] == '0')
            return bad(whole, "numeric pre-release identifier has a leading zero");
        out.emplace_back(id);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return out;
}

}  // namespace

std::expected<SemVer, HostError> parse_semver(std::string_view text) {
    SemVer v;
    std::string_view rest = text;
    std::string_view build_part;
    bool has_build = false;
    // The plus is split off first because build metadata may contain hyphens: in "1.0.0+a-b",
    // looking for the hyphen first would take "b" for a pre-release.
    if (const auto plus = rest.find('+'); plus != std::string_view::npos) {
        build_part = rest.substr(plus + 1);
        rest = rest.substr(0, plus);
        has_build = true;
    }
    std::string_view pre_part;
    bool has_pre = false;
    // Splits at the first hyphen, so later ones stay in the identifier: "1.0.0-x-y" has the
    // pre-release "x-y".
    if (const auto dash = rest.find('-'); dash != std::string_view::npos) {
        pre_part = rest.substr(dash + 1);
        rest = rest.substr(0, dash);
        has_pre = true;
    }
    const auto dot1 = rest.find('.');
    const auto dot2 = dot1 == std::string_view::npos ? dot1 : rest.find('.', dot1 + 1);
    if (dot1 == std::string_view::npos || dot2 == std::string_view::npos)
        return bad(text, "expected major.minor.patch");
    auto major = number(text, rest.substr(0, dot1), "major version");
    if (!major) return std::unexpected(major.error());
    auto minor = number(text, rest.substr(dot1 + 1, dot2 - dot1 - 1), "minor version");
    if (!minor) return std::unexpected(minor.error());
    auto patch = number(text, rest.substr(dot2 + 1), "patch version");
    if (!patch) return std::unexpected(patch.error());
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;
    // The flag, not an empty pre_part, decides: it tells "1.0.0-", which must fail, from "1.0.0".
    if (has_pre) {
        auto ids = identifiers(text, pre_part, true);
        if (!ids) return std::unexpected(ids.error());
        v.pre_release = std::move(*ids);
    }
    if (has_build) {
        auto ids = identifiers(text, build_part, false);
        if (!ids) return std::unexpected(ids.error());
        v.build = std::move(*ids);
    }
    return v;
}

std::string to_string(const SemVer& version) {
    std::string out = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                      std::to_string(version.patch);
    for (std::size_t i = 0; i < version.pre_release.size(); ++i) {
        out += (i == 0 ? "-" : ".") + version.pre_release[i];
    }
    for (std::size_t i = 0; i < version.build.size(); ++i) {
        out += (i == 0 ? "+" : ".") + version.build[i];
    }
    return out;
}

}  // namespace host
