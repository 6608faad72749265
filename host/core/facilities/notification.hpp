// The desktop notification facility "notification".
//
// Contract: `show(app, request)` hands one notification (title and body exactly as given,
// every other option at its default) to the desktop and returns without waiting for it to
// appear. The desktop attributes it to the application `app` (its identifier and product
// name). `create` makes the facility, one table of commands on the backend's notifier
// (port.hpp), made on first use for the application the first notification came from; the
// program reaches `show` through `AppHandle::facility_as<Service>("notification")`. Commands
// (bare names):
//   notify {options: {title, body?, ...}} -> null; title and body must be texts, other
//                                            options are not carried out
//   request_permission                    -> "granted"
//   is_permission_granted                 -> true
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "core/app/facility.hpp"
#include "core/app/host_error.hpp"
#include "core/app/manifest.hpp"

namespace host::notification {

struct Request {
    std::string title;
    std::string body;
};

class Service : public Facility {
  public:
    std::string_view name() const override { return "notification"; }
    [[nodiscard]] virtual std::expected<void, HostError> show(const AppManifest& app,
                                                              const Request& request) = 0;
};

[[nodiscard]] std::shared_ptr<Service> create();

}  // namespace host::notification
