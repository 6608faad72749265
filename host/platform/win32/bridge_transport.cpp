// The bridge's transport on WebView2 (webview2_transport.js): in the page's own world, as
// WebView2 has no isolated script worlds; the engine reports each message's source document.
#include <string>

#include "port.hpp"

namespace host::win32::data {
// Generated from webview2_transport.js at build time.
extern const std::string_view transport_text;
}  // namespace host::win32::data

namespace host::port {

PageScript bridge_transport() {
    return PageScript{std::string(win32::data::transport_text), true, {}};
}

}  // namespace host::port
