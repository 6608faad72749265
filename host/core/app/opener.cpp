#include "core/app/opener.hpp"

#include "core/app/host_scripts.hpp"

namespace host::opener {
namespace {

// The opener facility with its page scripts: the link handler, and its part of the host
// page API.
class ScriptedFacility final : public Facility {
public:
    std::vector<PageScript> page_scripts() const override { return scripts::opener_page_scripts(); }
    std::vector<PageScript> api_scripts() const override { return scripts::opener_api_scripts(); }
};

}  // namespace

std::shared_ptr<Facility> create() { return std::make_shared<ScriptedFacility>(); }

}  // namespace host::opener
