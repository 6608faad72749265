// The host's own page scripts, compiled in: the command bridge, the host page API and the
// page scripts of the notification and opener facilities.
//
// Contract:
//  - `bridge_scripts()`: the backend's transport (port::bridge_transport(), in the world it
//    names: a backend with isolated worlds uses `kBridgeWorld` and the message handler
//    `kBridgeHandler` there), then the bridge script in the page's own world (marker
//    `__HOST_RUNTIME__`, `__HOST_INTERNALS__.invoke`, event support). Both top-level
//    documents only.
//  - `page_api_scripts()`: the host's page-side modules (global `window.__HOST__`).
//  - `notification_page_scripts()` / `notification_api_scripts()` and
//    `opener_page_scripts()` / `opener_api_scripts()`: the two facilities' parts.
// Every script here is main-frame only: child frames get no bridge at all.
#pragma once

#include <string_view>
#include <vector>

#include "core/app/page_script.hpp"

namespace host::scripts {

inline constexpr std::string_view kBridgeWorld = "host-bridge";
inline constexpr std::string_view kBridgeHandler = "__host_bridge__";

std::vector<PageScript> bridge_scripts();
std::vector<PageScript> page_api_scripts();
std::vector<PageScript> notification_page_scripts();
std::vector<PageScript> notification_api_scripts();
std::vector<PageScript> opener_page_scripts();
std::vector<PageScript> opener_api_scripts();

}  // namespace host::scripts
