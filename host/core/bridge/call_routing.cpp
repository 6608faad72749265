#include "core/bridge/call_routing.hpp"

#include "core/policy/command_name.hpp"

namespace host::bridge {

std::expected<Route, std::string> route_call(std::string_view name,
                                             const CarriedFacilities& carried) {
    const policy::CommandName parts = policy::split_command_name(name);
    if (!parts.qualified) return Route{true, {}, name};
    const auto facility = carried.find(parts.facility);
    if (facility == carried.end()) return std::unexpected(plugin_not_found_message(parts.facility));
    if (!facility->second.contains(parts.command)) {
        return std::unexpected(command_not_found_message(parts.command));
    }
    return Route{false, parts.facility, parts.command};
}

std::string plugin_not_found_message(std::string_view facility) {
    std::string out = "plugin ";
    out.append(facility).append(" not found");
    return out;
}

std::string command_not_found_message(std::string_view command) {
    std::string out = "Command ";
    out.append(command).append(" not found");
    return out;
}

}  // namespace host::bridge
