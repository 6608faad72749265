/*
 * Turns two JSON texts into checked C++ values and gives up at the first problem with a HostError
 * that begins with the document's name. Each parser first demands a JSON object, then refuses
 * unknown keys, then reads its fields through small typed readers whose errors HOST_TRY passes up.
 * The package information is completed from an AppManifest, so the manifest has to be parsed
 * first. A failure replaces the whole result, so callers do not see a half-filled struct.
 */
#include "core/app/manifest.hpp"

#include <set>

namespace host {
namespace {

using nlohmann::json;

// Returns a bare unexpected rather than a full expected, so the same call can end functions with
// different value types.
std::unexpected<HostError> fail(std::string_view file, std::string why) {
    return std::unexpected(HostError{std::string(file) + ": " + std::move(why)});
}

[[nodiscard]] std::expected<json, HostError> parse_object(std::string_view file,
                                                          std::string_view text) {
    // With exceptions switched off, malformed text comes back as a discarded value, which has to
    // be tested before anything else is asked of the document.
    json doc = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded()) return fail(file, "not valid JSON");
    if (!doc.is_object()) return fail(file, "the top level must be a JSON object");
    return doc;
}

// Rejects every key that is not in `known`, so a misspelt setting is never silently ignored.
[[nodiscard]] std::expected<void, HostError> only_keys(std::string_view file, const json& object,
                                                       std::string_view where,
                                                       const std::set<std::string_view>& known) {
    // Only this object's own keys are checked. A nested object needs its own call, with its path
    // in `where` so that the message names the full key, such as "security.assetAccess.enabled".
    for (const auto& [key, value] : object.items()) {
        if (!known.contains(key))
            return fail(file, "unknown key \"" + std::string(where) + key + "\"");
    }
    return {};
}

// An empty string passes here; callers that need some text test for that themselves.
[[nodiscard]] std::expected<std::string, HostError> required_string(std::string_view file,
                                                                    const json& object,
                                                                    std::string_view key,
                                                                    std::string_view where = "") {
    const auto it = object.find(key);
    if (it == object.end())
        return fail(file, "missing key \"" + std::string(where) + std::string(key) + "\"");
    if (!it->is_string())
        return fail(file, "\"" + std::string(where) + std::string(key) + "\" must be a string");
    return it->get<std::string>();
}

// A missing key and an explicit null both give an empty optional, while "" gives a present but
// empty string, so the two cases stay distinguishable.
[[nodiscard]] std::expected<std::optional<std::string>, HostError> optional_string(
    std::string_view file, const json& object, std::string_view key, std::string_view where) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::optional<std::string>{};
    if (!it->is_string())
        return fail(file,
                    "\"" + std::string(where) + std::string(key) + "\" must be a string or null");
    return std::optional<std::string>{it->get<std::string>()};
}

// Unlike optional_string, this refuses null: the fallback applies only when the key is missing.
[[nodiscard]] std::expected<bool, HostError> optional_bool(std::string_view file,
                                                           const json& object, std::string_view key,
                                                           std::string_view where, bool fallback) {
    const auto it = object.find(key);
    if (it == object.end()) return fallback;
    if (!it->is_boolean())
        return fail(file,
                    "\"" + std::string(where) + std::string(key) + "\" must be true or false");
    return it->get<bool>();
}

// A missing key gives an empty list, but null is an error. One element that is not a string fails
// the whole list instead of being skipped.
[[nodiscard]] std::expected<std::vector<std::string>, HostError> string_list(
    std::string_view file, const json& object, std::string_view key, std::string_view where) {
    std::vector<std::string> out;
    const auto it = object.find(key);
    if (it == object.end()) return out;
    const std::string name = "\"" + std::string(where) + std::string(key) + "\"";
    if (!it->is_array()) return fail(file, name + " must be an array of strings");
    for (const auto& item : *it) {
        if (!item.is_string()) return fail(file, name + " must be an array of strings");
        out.push_back(item.get<std::string>());
    }
    return out;
}

// Declares `var` from a successful result or returns its error from the enclosing function. It
// expands to several statements, so it cannot be the unbraced body of an if, and `var` must be
// unique in its scope because `var_result` is declared there too. Results of only_keys are tested
// by hand, since an expected<void> holds no value to move out.
#define HOST_TRY(var, expr)                                          \
    auto var##_result = (expr);                                      \
    if (!var##_result) return std::unexpected(var##_result.error()); \
    auto var = std::move(*var##_result)  // NOLINT(bugprone-macro-parentheses): a declarator

constexpr std::string_view kManifest = "application manifest";
constexpr std::string_view kPackage = "package information";

// Writes straight into `m`, so an error found late, for example in the headers, leaves the earlier
// fields already set. That is harmless because parse_manifest drops `m` when this fails.
[[nodiscard]] std::expected<void, HostError> read_security(const json& security, AppManifest& m) {
    if (!security.is_object()) return fail(kManifest, "\"security\" must be an object");
    auto known = only_keys(
        kManifest, security, "security.",
        {"csp", "devCsp", "freezePrototype", "isolation", "assetAccess", "headers", "grantSets"});
    if (!known) return known;
    HOST_TRY(csp, optional_string(kManifest, security, "csp", "security."));
    HOST_TRY(dev_csp, optional_string(kManifest, security, "devCsp", "security."));
    HOST_TRY(freeze, optional_bool(kManifest, security, "freezePrototype", "security.", false));
    HOST_TRY(isolation, optional_bool(kManifest, security, "isolation", "security.", false));
    HOST_TRY(grant_sets, string_list(kManifest, security, "grantSets", "security."));
    m.content_security_policy = std::move(csp);
    m.dev_content_security_policy = std::move(dev_csp);
    m.freeze_prototype = freeze;
    m.isolation = isolation;
    m.grant_sets = std::move(grant_sets);

    // Without this object, asset access keeps the AppManifest defaults: off, with an empty allow
    // list. The list is stored even when "enabled" is false.
    if (const auto it = security.find("assetAccess"); it != security.end()) {
        if (!it->is_object()) return fail(kManifest, "\"security.assetAccess\" must be an object");
        auto ok = only_keys(kManifest, *it, "security.assetAccess.", {"enabled", "allow"});
        if (!ok) return ok;
        HOST_TRY(enabled, optional_bool(kManifest, *it, "enabled", "security.assetAccess.", false));
        HOST_TRY(allow, string_list(kManifest, *it, "allow", "security.assetAccess."));
        m.asset_access = enabled;
        m.asset_access_allow = std::move(allow);
    }
    if (const auto it = security.find("headers"); it != security.end()) {
        if (!it->is_object())
            return fail(kManifest, "\"security.headers\" must be an object of strings");
        // Header names are free, so there is no only_keys check here; just the values have to be
        // strings.
        for (const auto& [name, value] : it->items()) {
            if (!value.is_string())
                return fail(kManifest, "\"security.headers." + name + "\" must be a string");
            m.local_headers.emplace(name, value.get<std::string>());
        }
    }
    return {};
}

}  // namespace

bool is_valid_identifier(std::string_view id) {
    if (id.empty() || id.size() > 255) return false;
    std::size_t elements = 0;
    std::size_t start = 0;
    // Takes one dot-separated element per turn. "com.example.app" gives three and passes, "app"
    // gives one and fails the final count, and "com..app" fails on its empty middle element.
    while (true) {
        const std::size_t dot = id.find('.', start);
        const std::string_view element =
            id.substr(start, dot == std::string_view::npos ? id.npos : dot - start);
        if (element.empty() || (element[0] >= '0' && element[0] <= '9')) return false;
        for (char c : element) {
            const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                            (c >= '0' && c <= '9') || c == '_' || c == '-';
            if (!ok) return false;
        }
        ++elements;
        if (dot == std::string_view::npos) break;
        // After a trailing dot, `start` equals the length; substr allows that and yields an empty
        // element, so "com.example." is refused on the next turn.
        start = dot + 1;
    }
    return elements >= 2;
}

// Reads all the top-level scalar fields before judging their contents, so a missing or mistyped
// key is reported ahead of a bad version or identifier.
std::expected<AppManifest, HostError> parse_manifest(std::string_view json_text) {
    HOST_TRY(doc, parse_object(kManifest, json_text));
    auto known = only_keys(kManifest, doc, "",
                           {"productName", "version", "identifier", "contentFolder", "hostPageApi",
                            "icons", "windows", "security", "tray", "facilities"});
    if (!known) return std::unexpected(known.error());

    AppManifest m;
    HOST_TRY(product_name, required_string(kManifest, doc, "productName"));
    HOST_TRY(version, required_string(kManifest, doc, "version"));
    HOST_TRY(identifier, required_string(kManifest, doc, "identifier"));
    HOST_TRY(content_folder, required_string(kManifest, doc, "contentFolder"));
    HOST_TRY(host_page_api, optional_bool(kManifest, doc, "hostPageApi", "", false));
    HOST_TRY(icons, string_list(kManifest, doc, "icons", ""));
    if (product_name.empty()) return fail(kManifest, "\"productName\" must not be empty");
    // The parsed version is used only as a check and then dropped. The manifest keeps the text,
    // which parse_package_info parses again.
    if (auto semver = parse_semver(version); !semver)
        return fail(kManifest, semver.error().message);
    if (!is_valid_identifier(identifier))
        return fail(
            kManifest,
            "\"identifier\" \"" + identifier +
                "\" is not a reverse-domain identifier (at least two dot-separated elements of "
                "letters, digits, '_' or '-', none starting with a digit)");
    // The moves wait until the checks are done, because the identifier's error message still needs
    // its text.
    m.product_name = std::move(product_name);
    m.version_text = std::move(version);
    m.identifier = std::move(identifier);
    m.content_folder = std::move(content_folder);
    m.host_page_api = host_page_api;
    m.icons = std::move(icons);

    // The host opens windows only from code; declared windows and a tray are not offered.
    if (const auto it = doc.find("windows"); it != doc.end()) {
        // An empty array is accepted, so a manifest may state the key without asking for a window;
        // null is not an array and is refused.
        if (!it->is_array()) return fail(kManifest, "\"windows\" must be an array");
        if (!it->empty())
            return fail(kManifest, "\"windows\" must be empty: windows are created by the program");
    }
    // Here null counts as absent, unlike for "windows".
    if (const auto it = doc.find("tray"); it != doc.end() && !it->is_null())
        return fail(kManifest, "\"tray\" must be null: a tray icon is not supported");
    if (const auto it = doc.find("security"); it != doc.end()) {
        if (auto ok = read_security(*it, m); !ok) return std::unexpected(ok.error());
    }
    if (const auto it = doc.find("facilities"); it != doc.end()) {
        if (!it->is_object()) return fail(kManifest, "\"facilities\" must be an object");
        // Only the outer shape is checked. Facility names and their settings are copied as they
        // stand, so a misspelling inside is not reported here.
        m.facility_settings = *it;
    }
    return m;
}

// The package table may not carry a name or version of its own: those keys are unknown here and
// are rejected, which leaves the manifest as their single source.
std::expected<PackageInfo, HostError> parse_package_info(std::string_view json_text,
                                                         const AppManifest& manifest) {
    HOST_TRY(doc, parse_object(kPackage, json_text));
    auto known = only_keys(kPackage, doc, "", {"authors", "description", "packageName"});
    if (!known) return std::unexpected(known.error());
    HOST_TRY(authors, string_list(kPackage, doc, "authors", ""));
    HOST_TRY(description, required_string(kPackage, doc, "description"));
    HOST_TRY(package_name, required_string(kPackage, doc, "packageName"));
    if (package_name.empty()) return fail(kPackage, "\"packageName\" must not be empty");
    // Text that came through parse_manifest has already passed this parse; the check covers an
    // AppManifest filled in some other way.
    auto version = parse_semver(manifest.version_text);
    if (!version) return fail(kPackage, version.error().message);

    PackageInfo info;
    info.name = manifest.product_name;
    info.version = std::move(*version);
    info.authors = std::move(authors);
    info.description = std::move(description);
    info.package_name = std::move(package_name);
    return info;
}

}  // namespace host
