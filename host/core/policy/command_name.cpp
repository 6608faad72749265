/*
 * Splits, builds and checks command names; splitting does not validate, so `is_name_part` is a
 * separate step.
 */
#include "core/policy/command_name.hpp"

namespace host::policy {

CommandName split_command_name(std::string_view name) {
    // "a.b.c" gives "a" and "b.c". The parts are views into `name`, whose text must outlive them.
    const auto dot = name.find('.');
    if (dot == std::string_view::npos) return {{}, name, false};
    return {name.substr(0, dot), name.substr(dot + 1), true};
}

std::string qualified_name(std::string_view facility, std::string_view command) {
    std::string out;
    // The extra 1 is for the dot.
    out.reserve(facility.size() + 1 + command.size());
    out.append(facility).append(1, '.').append(command);
    return out;
}

bool is_name_part(std::string_view part) {
    if (part.empty()) return false;
    for (const char c : part) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) return false;
    }
    return true;
}

}  // namespace host::policy
