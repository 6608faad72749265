// The `image` and `resources` facilities: raw images held by the calling document, and
// closing any resource it holds.
//
// image: new {rgba, width, height} -> rid; rgba {rid} -> [bytes]; size {rid} -> {width,
// height}; from_bytes / from_path fail (no image decoder in this host).
// resources: close {rid} -> null.
#include <string>

#include "core/app/app_state.hpp"
#include "core/bridge/argument_reader.hpp"
#include "core/facilities/builtin.hpp"

namespace host::facilities {

using nlohmann::json;

std::shared_ptr<TableFacility> create_image_facility(AppState& state) {
    CommandTable table;
    table["new"] = answering([&state](const bridge::CommandCall& call) -> Result {
        auto image = image_from_args(bridge::Members(call.args).object());
        if (!image) return std::unexpected(image.error());
        auto owner = resource_owner(state, call);
        if (!owner) return std::unexpected(owner.error());
        return state.documents.resources().add(*owner, "image",
                                               std::make_shared<RgbaImage>(std::move(*image)));
    });
    const auto read = [&state](bool size) {
        return answering([&state, size](const bridge::CommandCall& call) -> Result {
            auto rid = bridge::read_rid_arg("image." + call.command, "rid", call.args);
            if (!rid) return std::unexpected(rid.error());
            auto image = page_image(state, call, *rid);
            if (!image) return std::unexpected(image.error());
            if (size) return json{{"width", (*image)->width}, {"height", (*image)->height}};
            return json((*image)->rgba);
        });
    };
    table["rgba"] = read(false);
    table["size"] = read(true);
    for (const char* decode : {"from_bytes", "from_path"}) {
        table[decode] = answering([](const bridge::CommandCall& call) -> Result {
            return std::unexpected(no_decoder_message(call.command.c_str()));
        });
    }
    return std::make_shared<TableFacility>("image", std::move(table));
}

std::shared_ptr<TableFacility> create_resources_facility(AppState& state) {
    CommandTable table;
    table["close"] = answering([&state](const bridge::CommandCall& call) -> Result {
        auto rid = bridge::read_rid_arg(call.command, "rid", call.args);
        if (!rid) return std::unexpected(rid.error());
        auto owner = resource_owner(state, call);
        if (!owner) return std::unexpected(owner.error());
        if (!state.documents.resources().close(*owner, *rid))
            return std::unexpected("resources.close: no resource " + std::to_string(*rid) +
                                   " held by this page");
        return nullptr;
    });
    return std::make_shared<TableFacility>("resources", std::move(table));
}

}  // namespace host::facilities
