// The facilities built into the host, beside those the program registers.
//
// Contract: `builtin_facilities(state)` is called once while the application is built; the
// facilities keep `state` (it outlives them) and reach the platform only through the
// backend port, once `state.native` is set. Each is carried like a registered facility
// (commands "<name>.<command>", page scripts after the registered facilities'), unless the
// program registered a facility of the same name, which then wins. Every facility answers
// "the application is not running" where it needs the platform and there is none.
#pragma once

#include <memory>
#include <vector>

#include "core/facilities/command_table.hpp"
#include "core/facilities/image_data.hpp"
#include "core/facilities/resource_table.hpp"
#include "port.hpp"

namespace host {
struct AppState;
}

namespace host::facilities {

[[nodiscard]] std::vector<std::shared_ptr<Facility>> builtin_facilities(AppState& state);

[[nodiscard]] std::shared_ptr<TableFacility> create_app_facility(AppState& state);
[[nodiscard]] std::shared_ptr<TableFacility> create_event_facility(AppState& state);
[[nodiscard]] std::shared_ptr<TableFacility> create_window_facility(AppState& state);
[[nodiscard]] std::shared_ptr<TableFacility> create_webview_facility(AppState& state);
[[nodiscard]] std::shared_ptr<TableFacility> create_path_facility(AppState& state);
[[nodiscard]] std::shared_ptr<TableFacility> create_image_facility(AppState& state);
[[nodiscard]] std::shared_ptr<TableFacility> create_menu_facility(AppState& state);
[[nodiscard]] std::shared_ptr<TableFacility> create_resources_facility(AppState& state);

// Shared by the facilities: the platform of a call, the page document that owns the
// caller's resources, the image resource `rid` of that document.
[[nodiscard]] std::expected<port::Native*, std::string> platform(const AppState& state,
                                                                 const bridge::CommandCall& call);
[[nodiscard]] std::expected<ResourceOwner, std::string> resource_owner(
    AppState& state, const bridge::CommandCall& call);
[[nodiscard]] std::expected<std::shared_ptr<RgbaImage>, std::string> page_image(
    AppState& state, const bridge::CommandCall& call, std::uint32_t rid);

}  // namespace host::facilities
