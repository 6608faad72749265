// The desktop notification service on GNotification: the desktop attributes each
// notification to the application (its identifier and name).
#include <gio/gio.h>

#include "core/app/notification_service.hpp"
#include "platform/gtk/gobject_ptr.hpp"

namespace host::notification {
namespace {

class GioService final : public Service {
public:
    std::expected<void, HostError> show(const Request& request) override {
        GApplication* app = g_application_get_default();
        if (!app || !g_application_get_is_registered(app))
            return std::unexpected(HostError{"the application is not running"});
        auto notification = gtk::GObjectPtr<GNotification>::adopt(g_notification_new(request.title.c_str()));
        g_notification_set_body(notification.get(), request.body.c_str());
        // No id: every request is a notification of its own, never replacing an earlier one.
        g_application_send_notification(app, nullptr, notification.get());
        return {};
    }
};

}  // namespace

std::shared_ptr<Service> create() { return std::make_shared<GioService>(); }

}  // namespace host::notification
