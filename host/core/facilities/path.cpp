// The `path` facility: path operations and the user's well-known directories.
//
//   resolve_directory {directory, path?} -> the directory (joined with the relative `path`)
//   resolve {paths}, join {paths}, normalize/dirname/extname/is_absolute {path},
//   basename {path, ext?}
#include <string>
#include <vector>

#include "core/app/app_state.hpp"
#include "core/bridge/argument_reader.hpp"
#include "core/facilities/builtin.hpp"
#include "core/facilities/directories.hpp"
#include "core/facilities/path_ops.hpp"

namespace host::facilities {
namespace {

using nlohmann::json;

// Fails on the first element that is not a string, so no partial list gets out. An empty array
// passes: join then gives "." and resolve gives the current directory.
[[nodiscard]] std::expected<std::vector<std::string>, std::string> read_paths(
    const std::string& command, const json& args) {
    const auto it = args.find("paths");
    if (it == args.end() || !it->is_array())
        return std::unexpected("path." + command + ": paths must be an array of strings");
    std::vector<std::string> out;
    for (const auto& p : *it) {
        if (!p.is_string())
            return std::unexpected("path." + command + ": paths must be an array of strings");
        out.push_back(p.get<std::string>());
    }
    return out;
}

Result resolve_directory(const bridge::CommandCall& call) {
    const bridge::Members args(call.args);
    const std::string cmd = "path.resolve_directory";
    auto directory = bridge::read_string_arg(cmd, "directory", args);
    if (!directory) return std::unexpected(directory.error());
    auto sub = bridge::read_optional_string_arg(cmd, "path", args);
    if (!sub) return std::unexpected(sub.error());
    if (!call.app) return std::unexpected(std::string("the application is not running"));
    auto dir = resolve_known_directory(*directory, port::base_directories(),
                                       call.app->manifest().identifier);
    if (!dir) return std::unexpected(dir.error());
    const std::string relative = sub->value_or("");
    if (relative.empty()) return *dir;
    if (is_absolute(relative)) return std::unexpected(cmd + ": path must be relative");
    return join({*dir, relative});
}

Command on_paths(std::function<std::string(const std::vector<std::string>&)> run) {
    return answering([run = std::move(run)](const bridge::CommandCall& call) -> Result {
        auto paths = read_paths(call.command, bridge::Members(call.args).object());
        if (!paths) return std::unexpected(paths.error());
        return run(*paths);
    });
}

template <class Op>
Command on_path(Op op) {
    return answering([op](const bridge::CommandCall& call) -> Result {
        auto path = bridge::read_string_arg("path." + call.command, "path", call.args);
        if (!path) return std::unexpected(path.error());
        return op(*path);
    });
}

Result base_name(const bridge::CommandCall& call) {
    const std::string cmd = "path." + call.command;
    const bridge::Members args(call.args);
    auto path = bridge::read_string_arg(cmd, "path", args);
    if (!path) return std::unexpected(path.error());
    auto ext = bridge::read_optional_string_arg(cmd, "ext", args);
    if (!ext) return std::unexpected(ext.error());
    std::string base = basename(*path);
    const std::string suffix = ext->value_or("");
    if (!suffix.empty() && base.size() > suffix.size() && base.ends_with(suffix))
        base.resize(base.size() - suffix.size());
    return base;
}

}  // namespace

std::shared_ptr<TableFacility> create_path_facility(AppState& /*state*/) {
    CommandTable table;
    table["resolve_directory"] = answering(resolve_directory);
    // The current directory is read inside the lambda, on each call, so a later change of
    // directory is seen.
    table["resolve"] = on_paths([](const std::vector<std::string>& paths) {
        return resolve(port::current_directory(), paths);
    });
    table["join"] = on_paths([](const std::vector<std::string>& paths) { return join(paths); });
    table["normalize"] = on_path([](const std::string& p) { return json(normalize(p)); });
    table["dirname"] = on_path([](const std::string& p) { return json(dirname(p)); });
    table["extname"] = on_path([](const std::string& p) { return json(extname(p)); });
    table["is_absolute"] = on_path([](const std::string& p) { return json(is_absolute(p)); });
    table["basename"] = answering(base_name);
    return std::make_shared<TableFacility>("path", std::move(table));
}

}  // namespace host::facilities
