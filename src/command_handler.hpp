// The program's command router: its one application command is notify_desktop.
//
// Contract: `route_command` takes a call whose name is exactly "notify_desktop" (case and
// spaces count), runs it and answers it before returning true; for any other name it
// returns false without answering. Stateless; safe on any thread.
#pragma once

#include "core/bridge/command_call.hpp"

namespace kalmora {

bool route_command(host::bridge::CommandCall& call);

}  // namespace kalmora
