/*
 * Assembles the application from its address and runs it, giving back the exit status or a message
 * saying which stage failed. The builder first receives the facilities, the command router and a
 * setup callback that holds the address. The compiled-in context and the access policy are then
 * made and moved into the build, and the built application runs. Setup creates the main window,
 * whose navigation rule takes its allowed host from that same address.
 */
#include "program.hpp"

#include <cstdio>
#include <utility>

#include "command_handler.hpp"
#include "compiled_context.hpp"
#include "core/app/app.hpp"
#include "core/facilities/notification.hpp"
#include "core/facilities/opener.hpp"
#include "grant_files_data.hpp"
#include "load_error_page.hpp"
#include "navigation_rule.hpp"
#include "program_data.hpp"
#include "recovery_page.hpp"

namespace kalmora {

host::WindowOptions main_window(host::url::Url address, const std::string& allowed_host) {
    host::WindowOptions params;
    params.label = "main";
    params.url = std::move(address);
    params.title = "Kalmora Admin";
    params.inner_size = {1280, 800};
    params.min_inner_size = host::LogicalSize{900, 600};
    params.center = true;
    params.init_scripts.push_back(
        {std::string(kalmora::data::notify_shim_text), /*main_frame_only=*/true});
    kalmora::NavigationRule rule(allowed_host, [](std::string_view href) {
        (void)host::opener::open_with_default(
            href);  // the outcome of the hand-off is of no concern
    });
    // Must be read before the next line moves the rule away; both then describe the same hosts.
    params.navigation_scope = rule.scope();
    params.on_navigation = std::move(rule);
    params.recovery_page = [](std::string_view at) {
        return kalmora::fill_recovery_page(kalmora::data::recovery_page_text, at);
    };
    params.load_error_page = kalmora::load_error_page;
    params.leave_question = {
        .title = "Seite verlassen?",
        .text =
            "Diese Seite fragt, ob Sie sie wirklich verlassen möchten. Nicht gespeicherte "
            "Eingaben gehen dabei verloren.",
        .stay = "Auf der Seite _bleiben",
        .leave = "_Verlassen",
    };
    return params;
}

std::expected<int, std::string> run_application(AppAddress address) {
    host::AppBuilder builder;
    builder.facility(host::notification::create());
    builder.facility(host::opener::create());
    builder.invoke_handler(kalmora::route_command);
    builder.diagnostics([](std::string_view note) {
        std::string line(note);
        line += "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);  // the Windows C runtime buffers a redirected stderr
    });
    // Two different members are moved out of `address`, so neither move disturbs the other. The
    // lambda is mutable because it moves `url` on into the window, which leaves it good for one
    // call only.
    builder.setup([allowed_host = std::move(address.allowed_host), url = std::move(address.url)](
                      host::App& app) mutable -> std::expected<void, host::HostError> {
        auto window = app.create_window(main_window(std::move(url), allowed_host));
        if (!window) return std::unexpected(window.error());
        return {};  // the window belongs to the application; the handle is not kept
    });

    auto context = kalmora::compiled_app_context();
    if (!context) return std::unexpected(std::move(context.error().message));
    auto policy =
        host::policy::AccessPolicy::from_json(kalmora::grants::grant_files(), kalmora::kHostedHost);
    if (!policy) return std::unexpected(std::move(policy.error()));
    auto app = std::move(builder).build(std::move(*context), std::move(*policy));
    if (!app) return std::unexpected(std::move(app.error().message));
    // A nonzero status is still a value here and becomes the exit code; only an error takes the
    // message path.
    auto status = (*app)->run();
    if (!status) return std::unexpected(std::move(status.error().message));
    return *status;
}

}  // namespace kalmora
