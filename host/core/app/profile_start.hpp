// The profile check at start-up, said the same way by every backend.
//
// Contract: `prepare_profile` runs before the engine opens the profile in `folder`
// (profile::check_profile with the engine's store names and the date-time stamp for set-aside
// files), hands each diagnostic line to the state's sink, and shows the notice, if any, as a
// desktop notification titled with the product's name, through a notifier made here and kept
// in `notifier` (the caller holds it as long as the notification may be shown). Answers
// whether the folder can be written.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "core/app/app_state.hpp"
#include "core/profile/profile_check.hpp"
#include "port.hpp"

namespace host {

[[nodiscard]] bool prepare_profile(const AppState& state, const std::filesystem::path& folder,
                                   const profile::StoreNames& stores, std::string_view stamp,
                                   std::unique_ptr<port::Notifier>& notifier);

}  // namespace host
