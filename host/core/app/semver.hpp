// Semantic versions (major.minor.patch[-pre-release][+build]).
//
// Contract: `parse_semver` accepts exactly the Semantic Versioning 2.0.0 grammar (numeric
// parts without leading zeros, non-empty dot-separated identifiers of [0-9A-Za-z-]) and
// reports the first problem it finds as a HostError; `to_string` gives the canonical text.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/host_error.hpp"

namespace host {

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release;  // identifiers, empty when there is none
    std::vector<std::string> build;        // build metadata identifiers
    friend bool operator==(const SemVer&, const SemVer&) = default;
};

[[nodiscard]] std::expected<SemVer, HostError> parse_semver(std::string_view text);
std::string to_string(const SemVer& version);

}  // namespace host
