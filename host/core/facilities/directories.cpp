/*
 * Resolves a directory name such as "AppConfig" or "Download" to a path, using the base
 * directories passed in. A fixed table maps each name to its base and says whether the
 * application's own folder is added below it. A known name whose base is empty or relative gives a
 * different error from a name that is not in the table.
 */
#include "core/facilities/directories.hpp"

#include <array>
#include <utility>

#include "core/facilities/path_ops.hpp"

namespace host::facilities {

std::expected<std::string, std::string> resolve_known_directory(std::string_view name,
                                                                const BaseDirectories& b,
                                                                std::string_view identifier) {
    struct Known {
        std::string_view name;
        // Points into the caller's BaseDirectories, so an entry is valid only during this call.
        const std::string* base;
        bool app_folder;  // the application's own folder below the base
    };
    const std::array<Known, 20> table{{
        {"AppData", &b.data, true},         {"AppLocalData", &b.data, true},
        {"AppConfig", &b.config, true},     {"AppCache", &b.cache, true},
        {"AppLog", &b.state, true},         {"Home", &b.home, false},
        {"Document", &b.documents, false},  {"Download", &b.download, false},
        {"Picture", &b.pictures, false},    {"Desktop", &b.desktop, false},
        {"Music", &b.music, false},         {"Video", &b.videos, false},
        {"Public", &b.public_share, false}, {"Template", &b.templates, false},
        {"Config", &b.config, false},       {"Data", &b.data, false},
        {"LocalData", &b.data, false},      {"Cache", &b.cache, false},
        {"Temp", &b.temp, false},           {"Runtime", &b.runtime, false},
    }};
    for (const auto& k : table) {
        if (k.name != name) continue;
        if (k.base->empty() || !is_absolute(*k.base))
            return std::unexpected("path: the " + std::string(name) +
                                   " directory is not known on this system");
        if (!k.app_folder) return normalize(*k.base);
        // With the state base "/s" and the identifier "a.b", "AppLog" is joined from "/s", "a.b"
        // and "logs", while the other application names stop after the identifier.
        std::string app = join({*k.base, std::string(identifier)});
        // The log folder sits in a "logs" folder of the application's state folder.
        if (name == "AppLog") app = join({app, "logs"});
        return app;
    }
    return std::unexpected("path: unknown directory \"" + std::string(name) + "\"");
}

}  // namespace host::facilities
