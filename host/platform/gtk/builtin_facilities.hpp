// Facilities built into the host itself, beside those the program registers.
//
// Contract: `builtin_facilities` is called once while the application is built, on the
// GTK main thread, after the program's own facilities are known. Each facility it returns
// is carried by the host like a registered one (commands "<name>.<command>", page scripts
// and API scripts after the registered facilities'), unless the program registered a
// facility of the same name, which then wins. `app` lives for the rest of the process, so a
// facility may keep the reference (see bridge_access.hpp for what it can reach).
#pragma once

#include <memory>
#include <vector>

#include "platform/gtk/app_native.hpp"

namespace host::gtk {

std::vector<std::shared_ptr<Facility>> builtin_facilities(App::Native& app);

}  // namespace host::gtk
