/*
 * Lists the built-in facilities and provides the lookups that lead from a command call to the
 * platform, the owning document and an image. The lookups build on each other: an image is found
 * through the owner, and the owner through the caller's web view label. A failure at any stage
 * comes back as error text.
 */
#include "core/facilities/builtin.hpp"

#include "core/app/app_state.hpp"

namespace host::facilities {

std::vector<std::shared_ptr<Facility>> builtin_facilities(AppState& state) {
    return {create_app_facility(state),    create_event_facility(state),
            create_window_facility(state), create_webview_facility(state),
            create_path_facility(state),   create_image_facility(state),
            create_menu_facility(state),   create_resources_facility(state)};
}

std::expected<port::Native*, std::string> platform(const AppState& state,
                                                   const bridge::CommandCall& call) {
    if (!call.app || !state.native)
        return std::unexpected(std::string("the application is not running"));
    return state.native;
}

std::expected<ResourceOwner, std::string> resource_owner(AppState& state,
                                                         const bridge::CommandCall& call) {
    // The documents are consulted only while the application runs; otherwise the owner stays empty
    // and the caller gets the same error as for an unknown web view.
    auto owner = call.app && state.native ? state.documents.owner_of(call.caller.webview_label)
                                          : std::nullopt;
    if (!owner) return std::unexpected(std::string("the calling web view is gone"));
    return *owner;
}

std::expected<std::shared_ptr<RgbaImage>, std::string> page_image(AppState& state,
                                                                  const bridge::CommandCall& call,
                                                                  std::uint32_t rid) {
    auto owner = resource_owner(state, call);
    if (!owner) return std::unexpected(owner.error());
    // A null image becomes an error here, so a successful result can be dereferenced.
    auto image = state.documents.resources().get<RgbaImage>(*owner, rid, "image");
    if (!image) return std::unexpected("image " + std::to_string(rid) + " not found");
    return image;
}

}  // namespace host::facilities
