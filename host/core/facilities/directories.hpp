// The well-known directories that the `path` facility resolves for pages.
//
// Contract: `resolve_known_directory(name, bases, identifier)` maps a directory name
// ("AppData", "AppConfig", "AppCache", "AppLog", "AppLocalData", "Home", "Document",
// "Download", "Picture", "Desktop", "Music", "Video", "Public", "Template", "Config",
// "Data", "LocalData", "Cache", "Temp", "Runtime") to an absolute folder: the App* folders
// are named after the application identifier under the XDG data, config, cache and state
// folders; the rest come from `bases` as the platform found them. An unknown name, or a
// folder the platform does not know (empty in `bases`), is an error text that names it.
// Pure: the platform layer fills `bases`.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace host::facilities {

struct BaseDirectories {
    std::string home, data, config, cache, state, runtime, temp;
    std::string desktop, documents, download, music, pictures, public_share, templates, videos;
};

[[nodiscard]] std::expected<std::string, std::string> resolve_known_directory(
    std::string_view name, const BaseDirectories& bases, std::string_view identifier);

}  // namespace host::facilities
