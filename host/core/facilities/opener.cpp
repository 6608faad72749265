#include "core/facilities/opener.hpp"

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/app/app_handle.hpp"
#include "core/app/host_scripts.hpp"
#include "core/bridge/argument_reader.hpp"
#include "port.hpp"

namespace host::opener {
namespace {

using facilities::Result;

Result open_url(const bridge::CommandCall& call) {
    auto url = bridge::read_string_arg(call.command, "url", call.args);
    if (!url) return std::unexpected(url.error());
    auto with = bridge::read_optional_string_arg(call.command, "with", call.args);
    if (!with) return std::unexpected(with.error());
    // Without the application's policy there is no URL scope, and nothing may be opened.
    const policy::AccessPolicy* policy = call.app ? call.app->policy() : nullptr;
    if (!policy) return std::unexpected("Not allowed to open url " + *url);
    auto allowed =
        policy->allows_open(*url, *with ? std::optional<std::string_view>(**with) : std::nullopt);
    if (!allowed) return std::unexpected(allowed.error());
    if (auto opened = open_with_default(*url); !opened)
        return std::unexpected(opened.error().message);
    return nullptr;
}

// The paths of reveal_item_in_dir: `path` (text) or `paths` (a non-empty list of texts).
[[nodiscard]] std::expected<std::vector<std::string>, std::string> read_paths(
    const bridge::CommandCall& call) {
    const auto* json = std::get_if<nlohmann::json>(&call.args);
    if (json && json->is_object() && json->contains("paths") && !json->contains("path")) {
        const auto& list = (*json)["paths"];
        const auto bad = [&](const std::string& reason) {
            return std::unexpected(bridge::invalid_args_message(call.command, "paths", reason));
        };
        if (!list.is_array())
            return bad("invalid type: " + bridge::describe_json_value(list) +
                       ", expected a sequence");
        if (list.empty()) return bad("expected at least one path");
        std::vector<std::string> out;
        for (const auto& item : list) {
            if (!item.is_string())
                return bad("invalid type: " + bridge::describe_json_value(item) +
                           ", expected a string");
            out.push_back(item.get<std::string>());
        }
        return out;
    }
    auto path = bridge::read_string_arg(call.command, "path", call.args);
    if (!path) return std::unexpected(path.error());
    return std::vector<std::string>{std::move(*path)};
}

void reveal_item_in_dir(const bridge::CommandCall& call) {
    auto paths = read_paths(call);
    if (!paths) return call.answer->reject(std::move(paths.error()));
    port::reveal_items(*paths, [answer = call.answer](std::expected<void, std::string> shown) {
        if (shown)
            answer->resolve(nullptr);
        else
            answer->reject(std::move(shown.error()));
    });
}

}  // namespace

std::expected<void, HostError> open_with_default(std::string_view uri) {
    return port::open_with_default(uri);
}

// The opener facility with its page scripts: the link handler, and its part of the host
// page API.
std::shared_ptr<facilities::TableFacility> create() {
    return std::make_shared<facilities::TableFacility>(
        "opener",
        facilities::CommandTable{{"open_url", facilities::answering(open_url)},
                                 {"reveal_item_in_dir", facilities::Command{reveal_item_in_dir}}},
        facilities::FacilityScripts{scripts::opener_page_scripts(), scripts::opener_api_scripts()});
}

}  // namespace host::opener
