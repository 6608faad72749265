// The application manifest and the package information, as compiled into the program.
//
// Contract: `parse_manifest` reads the manifest's JSON text (our own format, see
// config/app.json) into an AppManifest; `parse_package_info` reads the package table and
// completes it from the manifest (name = product name, version = the manifest's version
// text parsed as a semantic version). Both reject unknown keys, wrong types, missing
// required keys and settings the host does not support with a HostError naming the key.
// Pure: no file access, no platform code.
#pragma once

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app/host_error.hpp"
#include "core/app/semver.hpp"

namespace host {

struct AppManifest {
    std::string product_name;
    std::string version_text;
    std::string identifier;          // reverse-domain, also the per-user folder name
    std::string content_folder;      // relative to the configuration directory
    bool host_page_api = false;      // publish the host page API in every page
    std::vector<std::string> icons;  // packaging icon list, relative to the configuration directory

    // Security settings for the local content and the pages.
    std::optional<std::string> content_security_policy;
    std::optional<std::string> dev_content_security_policy;
    bool freeze_prototype = false;
    bool isolation = false;
    bool asset_access = false;
    std::vector<std::string> asset_access_allow;
    std::map<std::string, std::string> local_headers;
    std::vector<std::string> grant_sets;

    // Per-facility settings, keyed by facility name; empty means every facility runs with
    // its own defaults.
    nlohmann::json facility_settings = nlohmann::json::object();
};

struct PackageInfo {
    std::string name;
    SemVer version;
    std::vector<std::string> authors;
    std::string description;
    std::string package_name;
};

[[nodiscard]] std::expected<AppManifest, HostError> parse_manifest(std::string_view json_text);
std::expected<PackageInfo, HostError> parse_package_info(std::string_view json_text,
                                                         const AppManifest& manifest);

// Reverse-domain identifier check: at least two dot-separated elements of [A-Za-z0-9_-],
// none empty or starting with a digit, at most 255 characters.
bool is_valid_identifier(std::string_view identifier);

}  // namespace host
