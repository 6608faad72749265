// The bridge's transport on WebKitGTK (webkit_transport.js): in the host's isolated script
// world, where page script cannot reach it, and where it reads the document's real address.
#include <string>

#include "core/app/host_scripts.hpp"
#include "port.hpp"

namespace host::gtk::data {
// Generated from webkit_transport.js at build time.
extern const std::string_view transport_text;
}  // namespace host::gtk::data

namespace host::port {

PageScript bridge_transport() {
    return PageScript{std::string(gtk::data::transport_text), true,
                      std::string(scripts::kBridgeWorld)};
}

}  // namespace host::port
