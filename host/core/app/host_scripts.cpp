#include "core/app/host_scripts.hpp"

#include <span>
#include <string>

namespace host::scripts {
namespace data {
// Generated from host/scripts/*.js at build time.
extern const std::string_view transport_text;
extern const std::string_view bridge_text;
extern const std::string_view notification_text;
extern const std::string_view opener_text;
extern const std::string_view api_core_text;
extern const std::string_view api_notification_text;
extern const std::string_view api_opener_text;
}  // namespace data

namespace {

// The transport's world: the host's isolated world where the engine has such worlds; the
// page's own world on an engine without them (the build chooses the transport's script).
#ifdef HOST_BRIDGE_TRANSPORT_IN_PAGE_WORLD
constexpr std::string_view kTransportWorld{};
#else
constexpr std::string_view kTransportWorld = kBridgeWorld;
#endif

PageScript main_world(std::string_view text) {
    return PageScript{std::string(text), true, {}};
}

}  // namespace

std::vector<PageScript> bridge_scripts() {
    return {PageScript{std::string(data::transport_text), true, std::string(kTransportWorld)},
            main_world(data::bridge_text)};
}

std::vector<PageScript> page_api_scripts() {
    return {main_world(data::api_core_text)};
}
std::vector<PageScript> notification_page_scripts() {
    return {main_world(data::notification_text)};
}
std::vector<PageScript> notification_api_scripts() {
    return {main_world(data::api_notification_text)};
}
std::vector<PageScript> opener_page_scripts() {
    return {main_world(data::opener_text)};
}
std::vector<PageScript> opener_api_scripts() {
    return {main_world(data::api_opener_text)};
}

}  // namespace host::scripts
