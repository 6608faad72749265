/*
 * Runs the profile check, hands its diagnostics to the state's sink in order, then raises any
 * notice; the writable flag is returned whatever becomes of the notification.
 */
#include "core/app/profile_start.hpp"

namespace host {

bool prepare_profile(const AppState& state, const std::filesystem::path& folder,
                     const profile::StoreNames& stores, std::string_view stamp,
                     std::unique_ptr<port::Notifier>& notifier) {
    const auto report = profile::check_profile(folder, stores, stamp);
    for (const auto& line : report.diagnostics) state.report(line);
    if (report.notice) {
        const AppManifest& manifest = state.context.manifest;
        // Without a notice, `notifier` keeps what the caller passed in.
        notifier = port::create_notifier(manifest.identifier, manifest.product_name);
        if (notifier)
            notifier->show({.title = state.context.manifest.product_name, .body = *report.notice});
    }
    return report.writable;
}

}  // namespace host
