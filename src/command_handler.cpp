#include "command_handler.hpp"

#include <string_view>

#include "core/app/app_handle.hpp"
#include "core/bridge/argument_reader.hpp"
#include "core/facilities/notification.hpp"

namespace kalmora {
namespace {

constexpr std::string_view kNotifyDesktop = "notify_desktop";

// Shows a desktop notification with the call's title and body, exactly as given, and
// answers null; a failing show is not the page's concern.
void notify_desktop(host::bridge::CommandCall& call) {
    std::shared_ptr<host::AppHandle> app = call.app;
    auto title = host::bridge::read_string_arg(kNotifyDesktop, "title", call.args);
    if (!title) {
        call.answer->reject(std::move(title.error()));
        return;
    }
    auto body = host::bridge::read_string_arg(kNotifyDesktop, "body", call.args);
    if (!body) {
        call.answer->reject(std::move(body.error()));
        return;
    }
    if (auto service =
            app ? app->facility_as<host::notification::Service>("notification") : nullptr) {
        (void)service->show(app->manifest(), {std::move(*title), std::move(*body)});
    }
    call.answer->resolve(nullptr);
}

}  // namespace

bool route_command(host::bridge::CommandCall& call) {
    if (call.command != kNotifyDesktop) return false;
    notify_desktop(call);
    return true;
}

}  // namespace kalmora
