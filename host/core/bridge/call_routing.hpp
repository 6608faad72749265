// Routing of admitted calls, and the texts the bridge answers with when a call cannot be
// routed.
//
// Contract: `route_call(name, carried)` tells where an admitted call goes: to the
// program's command handler (a bare name), or to a facility the host carries that has
// the command. Otherwise it fails with the answer text: "plugin <facility> not found"
// for a facility the host does not carry, "Command <command> not found" (the bare
// command name) for a command the facility does not carry. Pure and thread-safe.
#pragma once

#include <expected>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace host::bridge {

// Facility name → the commands the host's facility carries.
using CarriedFacilities = std::map<std::string, std::set<std::string, std::less<>>, std::less<>>;

struct Route {
    bool own = false;            // to the program's command handler
    std::string_view facility;   // for facility calls
    std::string_view command;    // the bare command name (the whole name for own calls)
};

// `name` is the name as it came over the wire; the Route's views point into it.
std::expected<Route, std::string> route_call(std::string_view name,
                                             const CarriedFacilities& carried);

// "plugin <facility> not found"
std::string plugin_not_found_message(std::string_view facility);
// "Command <command> not found"; also the answer when the command handler declines a call.
std::string command_not_found_message(std::string_view command);

}  // namespace host::bridge
