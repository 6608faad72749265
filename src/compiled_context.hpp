// The compiled-in data the host is built from.
//
// Contract: parses the compiled-in manifest and package information and assembles the
// host's build context (default window icon, local content with the loading page). A
// broken compiled-in file yields the HostError that start-up reports.
#pragma once

#include <expected>

#include "core/app/app_context.hpp"
#include "core/app/host_error.hpp"

namespace kalmora {

[[nodiscard]] std::expected<host::AppContext, host::HostError> compiled_app_context();

}  // namespace kalmora
