/*
 * Wraps the JavaScript texts embedded by the build as PageScript values, grouped by the feature
 * they serve. Each function builds a new list on every call and keeps no state. All scripts but
 * the backend's transport pass through main_world, so they share the same settings.
 */
#include "core/app/host_scripts.hpp"

#include <span>
#include <string>

#include "port.hpp"

namespace host::scripts {
namespace data {
// Generated from host/scripts/*.js at build time.
extern const std::string_view bridge_text;
extern const std::string_view notification_text;
extern const std::string_view opener_text;
extern const std::string_view api_core_text;
extern const std::string_view api_notification_text;
extern const std::string_view api_opener_text;
}  // namespace data

namespace {

// Copies the embedded text into a std::string and gives every caller the same two remaining
// fields, so a change here affects all scripts except the transport.
PageScript main_world(std::string_view text) {
    return PageScript{std::string(text), true, {}};
}

}  // namespace

std::vector<PageScript> bridge_scripts() {
    return {port::bridge_transport(), main_world(data::bridge_text)};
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
