// The list of facilities built into the host. One line per facility.
#include "platform/gtk/builtin_facilities.hpp"
#include "platform/gtk/facility_event.hpp"
#include "platform/gtk/facility_image.hpp"
#include "platform/gtk/facility_menu.hpp"
#include "platform/gtk/facility_path.hpp"
#include "platform/gtk/facility_resources.hpp"
#include "platform/gtk/facility_webview.hpp"
#include "platform/gtk/facility_window.hpp"

namespace host::gtk {

// Fills the list by calling one factory per facility. The app and event facilities come out as new
// objects, each with a listener registry of its own, so a callback kept by one is unknown to the
// other. `app` goes unused: event finds it later through each call's handle.
std::vector<std::shared_ptr<Facility>> builtin_facilities(App::Native& app) {
    (void)app;
    std::vector<std::shared_ptr<Facility>> out;
    out.push_back(create_app_facility());
    out.push_back(create_event_facility());
    out.push_back(create_window_facility());
    out.push_back(create_webview_facility());
    out.push_back(create_path_facility());
    out.push_back(create_image_facility());
    out.push_back(create_menu_facility());
    out.push_back(create_resources_facility());
    return out;
}

}  // namespace host::gtk
