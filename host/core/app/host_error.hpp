// The error value of the host layer.
//
// Contract: a HostError carries one human-readable description of what went wrong; it is
// what the program's start-up failure line names as the cause and what a failed window
// creation hands back to the set-up step.
#pragma once

#include <string>

namespace host {

struct HostError {
    std::string message;
};

}  // namespace host
