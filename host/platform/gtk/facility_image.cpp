/*
 * Keeps raw RGBA pictures that a page document creates and hands them back by resource id.
 * Creation checks the arguments, then stores the picture under the calling document; later reads
 * go through page_image, which the menu code also uses to find icons. Each recognised command ends
 * in one resolve or reject.
 */
#include "platform/gtk/facility_image.hpp"

#include "core/facilities/facility_args.hpp"
#include "platform/gtk/facility_resources.hpp"

namespace host::gtk {

using nlohmann::json;
using Result = std::expected<json, std::string>;

// Looks the id up under the caller's own owner and the "image" tag. The result shares ownership,
// so a holder such as a menu node keeps the pixels alive by itself.
std::expected<std::shared_ptr<facilities::RgbaImage>, std::string> page_image(const bridge::CommandCall& call,
                                                                               std::uint32_t rid) {
    auto owner = resource_owner(call);
    if (!owner) return std::unexpected(owner.error());
    auto image = page_resources().get<facilities::RgbaImage>(*owner, rid, "image");
    if (!image) return std::unexpected("image " + std::to_string(rid) + " not found");
    return image;
}

namespace {

class ImageFacility final : public Facility {
public:
    std::string_view name() const override { return "image"; }

    bool dispatch(bridge::CommandCall& call) override {
        const std::string& c = call.command;
        Result result;
        // Returning false leaves the call unanswered; in every other case the answer is given
        // below.
        if (c == "new") result = create(call);
        else if (c == "rgba" || c == "size") result = read(call);
        else if (c == "from_bytes" || c == "from_path") result = std::unexpected(facilities::no_decoder_message(c.c_str()));
        else return false;
        if (result) call.answer->resolve(std::move(*result));
        else call.answer->reject(std::move(result.error()));
        return true;
    }

private:
    // The arguments are checked before the owner is looked up, so bad input registers nothing.
    static Result create(const bridge::CommandCall& call) {
        auto image = facilities::image_from_args(facilities::args_object(call.args));
        if (!image) return std::unexpected(image.error());
        auto owner = resource_owner(call);
        if (!owner) return std::unexpected(owner.error());
        return page_resources().add(*owner, "image", std::make_shared<facilities::RgbaImage>(std::move(*image)));
    }

    // Serves two commands: a 2 by 1 image answers {"width": 2, "height": 1} for size and its byte
    // array for rgba.
    static Result read(const bridge::CommandCall& call) {
        auto rid = facilities::required_rid("image." + call.command, facilities::args_object(call.args));
        if (!rid) return std::unexpected(rid.error());
        auto image = page_image(call, *rid);
        if (!image) return std::unexpected(image.error());
        if (call.command == "size") return json{{"width", (*image)->width}, {"height", (*image)->height}};
        return json((*image)->rgba);
    }
};

}  // namespace

std::shared_ptr<Facility> create_image_facility() { return std::make_shared<ImageFacility>(); }

}  // namespace host::gtk
