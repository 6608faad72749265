#include "command_handler.hpp"

#include <string_view>

namespace kalmora {

inline constexpr std::string_view kNotifyDesktop = "notify_desktop";

bool route_command(host::bridge::CommandCall& call) {
    if (call.command != kNotifyDesktop) return false;
    // The command itself arrives together with the command bridge; until then the call is
    // taken and answered with null so that it is never left pending.
    if (call.answer) call.answer->resolve(nullptr);
    return true;
}

}  // namespace kalmora
