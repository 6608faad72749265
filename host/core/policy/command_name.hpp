// Names of the commands that page script invokes.
//
// Contract: the program's own commands are named bare ("notify_desktop"); a facility
// command is named "<facility>.<command>" ("window.inner_size"), which is also the form
// the page-side bridge sends. Names are compared exactly, byte for byte. A name is
// well-formed when each part is non-empty and made of a-z, 0-9 and `_`; malformed names
// are never granted, so they are refused like any other name without a grant.
#pragma once

#include <string>
#include <string_view>

namespace host::policy {

struct CommandName {
    std::string_view facility;  // empty for an own command
    std::string_view command;   // the bare command name
    bool qualified = false;     // true when the name carried a facility part
};

// Splits at the first `.`; a name without `.` is an own command. Never fails.
CommandName split_command_name(std::string_view name);

// "<facility>.<command>".
std::string qualified_name(std::string_view facility, std::string_view command);

// Whether `part` is a non-empty run of a-z, 0-9 and `_`.
bool is_name_part(std::string_view part);

}  // namespace host::policy
