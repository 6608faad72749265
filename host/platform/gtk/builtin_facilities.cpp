// The list of facilities built into the host. One line per facility.
#include "platform/gtk/builtin_facilities.hpp"

namespace host::gtk {

std::vector<std::shared_ptr<Facility>> builtin_facilities(App::Native& app) {
    (void)app;
    std::vector<std::shared_ptr<Facility>> out;
    return out;
}

}  // namespace host::gtk
