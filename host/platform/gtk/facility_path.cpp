/*
 * Answers the page's path commands by handing them to the shared path operations, feeding them
 * what GLib knows about this user and process. Control runs from dispatch, which accepts a fixed
 * list of names, to run, which checks the arguments and yields either JSON or an error text;
 * dispatch then resolves or rejects the call with it. The code keeps no state between calls, so
 * the order of calls does not matter.
 */
#include "platform/gtk/facility_path.hpp"

#include <glib.h>

#include <nlohmann/json.hpp>

#include "core/app/app_handle.hpp"
#include "core/facilities/directories.hpp"
#include "core/facilities/facility_args.hpp"
#include "core/facilities/path_ops.hpp"
#include "platform/gtk/gobject_ptr.hpp"

namespace host::gtk {
namespace {

using nlohmann::json;
using Result = std::expected<json, std::string>;

// GLib returns null for a user directory that is not configured. It becomes an empty string here,
// since a std::string must not be built from a null pointer.
std::string special(GUserDirectory which) {
    const char* dir = g_get_user_special_dir(which);
    return dir ? dir : "";
}

facilities::BaseDirectories base_directories() {
    facilities::BaseDirectories b;
    b.home = g_get_home_dir();
    b.data = g_get_user_data_dir();
    b.config = g_get_user_config_dir();
    b.cache = g_get_user_cache_dir();
    b.state = g_get_user_state_dir();
    b.runtime = g_get_user_runtime_dir();
    b.temp = g_get_tmp_dir();
    b.desktop = special(G_USER_DIRECTORY_DESKTOP);
    b.documents = special(G_USER_DIRECTORY_DOCUMENTS);
    b.download = special(G_USER_DIRECTORY_DOWNLOAD);
    b.music = special(G_USER_DIRECTORY_MUSIC);
    b.pictures = special(G_USER_DIRECTORY_PICTURES);
    b.public_share = special(G_USER_DIRECTORY_PUBLIC_SHARE);
    b.templates = special(G_USER_DIRECTORY_TEMPLATES);
    b.videos = special(G_USER_DIRECTORY_VIDEOS);
    return b;
}

// One entry that is not a string fails the whole list, while an empty array passes and gives an
// empty vector. The command comes in without its "path." prefix, which is added here.
std::expected<std::vector<std::string>, std::string> read_paths(const std::string& command, const json& args) {
    const auto it = args.find("paths");
    if (it == args.end() || !it->is_array()) return std::unexpected("path." + command + ": paths must be an array of strings");
    std::vector<std::string> out;
    for (const auto& p : *it) {
        if (!p.is_string()) return std::unexpected("path." + command + ": paths must be an array of strings");
        out.push_back(p.get<std::string>());
    }
    return out;
}

Result resolve_directory(const bridge::CommandCall& call, const json& args) {
    const std::string cmd = "path.resolve_directory";
    auto directory = facilities::required_string(cmd, args, "directory");
    if (!directory) return std::unexpected(directory.error());
    auto sub = facilities::optional_string(cmd, args, "path");
    if (!sub) return std::unexpected(sub.error());
    // The manifest identifier needed below is reached through the app, so a call without one is
    // refused first.
    if (!call.app) return std::unexpected(std::string("the application is not running"));
    auto dir = facilities::resolve_known_directory(*directory, base_directories(), call.app->manifest().identifier);
    if (!dir) return std::unexpected(dir.error());
    // A missing path and an empty one mean the same: the known directory itself, with nothing
    // joined.
    if (!*sub || (*sub)->empty()) return *dir;
    if (facilities::is_absolute(**sub)) return std::unexpected(cmd + ": path must be relative");
    return facilities::join({*dir, **sub});
}

// Expects a name that dispatch has already accepted. Whatever matches no branch is treated as
// basename, so a new name in dispatch's list needs its own branch here.
Result run(const bridge::CommandCall& call, const json& args) {
    const std::string& c = call.command;
    const std::string cmd = "path." + c;
    if (c == "resolve_directory") return resolve_directory(call, args);
    if (c == "resolve" || c == "join") {
        auto paths = read_paths(c, args);
        if (!paths) return std::unexpected(paths.error());
        if (c == "join") return facilities::join(*paths);
        // g_get_current_dir returns a newly allocated string, which GCharPtr frees on return.
        GCharPtr cwd(g_get_current_dir());
        return facilities::resolve(cwd ? cwd.get() : "/", *paths);
    }
    auto path = facilities::required_string(cmd, args, "path");
    if (!path) return std::unexpected(path.error());
    if (c == "normalize") return facilities::normalize(*path);
    if (c == "dirname") return facilities::dirname(*path);
    if (c == "extname") return facilities::extname(*path);
    if (c == "is_absolute") return facilities::is_absolute(*path);
    // basename
    auto ext = facilities::optional_string(cmd, args, "ext");
    if (!ext) return std::unexpected(ext.error());
    std::string base = facilities::basename(*path);
    // The name must be longer than ext, so a file is never cut down to nothing: "a.txt" with
    // ".txt" becomes "a" (5 - 4 = 1 character), while ".txt" with ".txt" stays whole.
    if (*ext && !(*ext)->empty() && base.size() > (*ext)->size() && base.ends_with(**ext))
        base.resize(base.size() - (*ext)->size());
    return base;
}

class PathFacility final : public Facility {
public:
    std::string_view name() const override { return "path"; }

    bool dispatch(bridge::CommandCall& call) override {
        static const char* const commands[] = {"resolve_directory", "resolve", "normalize", "join",
                                               "dirname", "extname", "basename", "is_absolute"};
        bool known = false;
        for (const char* c : commands) known = known || call.command == c;
        // An unknown name returns before the answer is touched, leaving the call unanswered.
        if (!known) return false;
        auto result = run(call, facilities::args_object(call.args));
        if (result) call.answer->resolve(std::move(*result));
        else call.answer->reject(std::move(result.error()));
        return true;
    }
};

}  // namespace

std::shared_ptr<Facility> create_path_facility() { return std::make_shared<PathFacility>(); }

}  // namespace host::gtk
