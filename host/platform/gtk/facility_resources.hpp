// The `resources` facility and the host resources that pages hold (images, menus, items).
//
// Contract: `page_resources()` is the one table of the process. `resource_owner(call)` is
// the owner key of the calling document: one key per top-level document of a web view;
// when that web view commits a new main-frame document or is destroyed, everything the
// old document held is released. Command `close {rid}` releases one resource of the
// calling document (answer null; an id it does not hold is an error). GTK main thread only.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "core/facilities/resource_table.hpp"
#include "platform/gtk/app_native.hpp"

namespace host::gtk {

facilities::ResourceTable& page_resources();
std::expected<facilities::ResourceOwner, std::string> resource_owner(const bridge::CommandCall& call);
// The web view whose current document is `owner`, or nullptr.
WebKitWebView* owner_web_view(facilities::ResourceOwner owner);

std::shared_ptr<Facility> create_resources_facility();

}  // namespace host::gtk
