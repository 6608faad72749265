// The application itself, the same on every platform: its facilities, command handler and
// set-up step, the main window, the compiled-in manifest and access policy, and the run.
//
// Contract: `run_application(address)` registers the notification facility, the opener
// facility, the command handler and the set-up step (which opens the main window on
// `address.url`, with the notification shim and the navigation rule for
// `address.allowed_host`), builds the application from the compiled-in context and grants,
// and runs its event loop on the calling thread. It answers the loop's exit status once the
// last window has closed, or the cause of a failed start (building, the set-up step, the web
// engine), for the caller's fatal path with kStartFailed. Diagnostics of the host go to the
// standard error stream, one line each. `main_window(url, allowed_host)` gives the main
// window's options.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "app_address.hpp"
#include "core/app/window_options.hpp"

namespace kalmora {

inline constexpr std::string_view kInvalidAddress = "ungueltige App-URL";
inline constexpr std::string_view kStartFailed = "Kalmora Admin konnte nicht gestartet werden";

[[nodiscard]] host::WindowOptions main_window(host::url::Url address,
                                              const std::string& allowed_host);

[[nodiscard]] std::expected<int, std::string> run_application(AppAddress address);

}  // namespace kalmora
