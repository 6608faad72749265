/*
 * Builds the two refusal texts by plain concatenation, putting the given name in as it stands,
 * without quoting or escaping.
 */
#include "core/bridge/call_routing.hpp"

namespace host::bridge {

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
