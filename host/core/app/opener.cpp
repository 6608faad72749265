#include "core/app/opener.hpp"

namespace host::opener {

std::shared_ptr<Facility> create() { return std::make_shared<Facility>(); }

}  // namespace host::opener
