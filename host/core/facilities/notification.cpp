/*
 * Shows desktop notifications for page commands and for program code. Both paths meet in `show`:
 * the page command first checks its options and then calls it with the calling application's
 * manifest, while the program calls it directly. The notifier behind it is made on demand and
 * shared by both. The two permission commands answer fixed values without asking the desktop.
 */
#include "core/facilities/notification.hpp"

#include <memory>
#include <string>

#include "core/app/app_handle.hpp"
#include "core/app/host_scripts.hpp"
#include "core/bridge/argument_reader.hpp"
#include "core/facilities/command_table.hpp"
#include "port.hpp"

namespace host::notification {
namespace {

// The desktop's notifications: the facility's table, with `show` on the backend's notifier.
class DesktopService final : public facilities::CommandFacility<Service> {
  public:
    // The command takes `this` while the base class is being built, before `notifier_` exists, so
    // the base constructor may store the command but must not run it.
    DesktopService()
        : CommandFacility(
              "notification",
              {// notify reads options.title and options.body only; other option members may
               // be anything, nested however deep.
               {"notify",
                facilities::Command{[this](bridge::CommandCall& call) { notify(call); }, true}},
               {"request_permission",
                facilities::answering(
                    [](const bridge::CommandCall&) -> facilities::Result { return "granted"; })},
               {"is_permission_granted",
                facilities::answering(
                    [](const bridge::CommandCall&) -> facilities::Result { return true; })}},
              {scripts::notification_page_scripts(), scripts::notification_api_scripts()}) {}

    std::expected<void, HostError> show(const AppManifest& app, const Request& request) override {
        // If no notifier could be made, the pointer stays null and the next call tries again.
        if (!notifier_) notifier_ = port::create_notifier(app.identifier, app.product_name);
        if (notifier_) notifier_->show({request.title, request.body});
        return {};
    }

  private:
    // notify {options: {title: text, body?: text, ...}}.
    void notify(bridge::CommandCall& call) {
        auto options = bridge::read_object_arg("notify", "options", call.args);
        if (!options) return call.answer->reject(std::move(options.error()));
        auto title = bridge::read_string_arg("notify", "title", **options);
        if (!title) return call.answer->reject(std::move(title.error()));
        auto body = bridge::read_optional_string_arg("notify", "body", **options);
        if (!body) return call.answer->reject(std::move(body.error()));
        // A missing body becomes an empty text. Without an application there is no manifest to
        // show under, so nothing is shown, yet the call still resolves with null.
        if (call.app) (void)show(call.app->manifest(), {std::move(*title), body->value_or("")});
        call.answer->resolve(nullptr);
    }

    std::unique_ptr<port::Notifier> notifier_;  // made with the first notification
};

}  // namespace

std::shared_ptr<Service> create() {
    return std::make_shared<DesktopService>();
}

}  // namespace host::notification
