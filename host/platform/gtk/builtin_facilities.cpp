// The list of facilities built into the host. One line per facility.
#include "platform/gtk/builtin_facilities.hpp"
#include "platform/gtk/facility_event.hpp"

namespace host::gtk {

std::vector<std::shared_ptr<Facility>> builtin_facilities(App::Native& app) {
    (void)app;
    std::vector<std::shared_ptr<Facility>> out;
    out.push_back(create_app_facility());
    out.push_back(create_event_facility());
    return out;
}

}  // namespace host::gtk
