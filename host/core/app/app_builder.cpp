#include <set>
#include <string>

#include "core/app/app.hpp"

namespace host {

AppBuilder& AppBuilder::plugin(std::shared_ptr<Facility> facility) & {
    facilities_.push_back(std::move(facility));
    return *this;
}

AppBuilder& AppBuilder::invoke_handler(bridge::CommandHandler handler) & {
    handler_ = std::move(handler);
    return *this;
}

AppBuilder& AppBuilder::setup(SetupStep step) & {
    setup_ = std::move(step);
    return *this;
}

std::expected<void, HostError> check_build_inputs(const std::vector<std::shared_ptr<Facility>>& facilities,
                                                  const AppContext& context) {
    std::set<std::string, std::less<>> names;
    for (const auto& f : facilities) {
        if (!f) return std::unexpected(HostError{"a registered facility is null"});
        if (f->name().empty()) return std::unexpected(HostError{"a registered facility has no name"});
        if (!names.emplace(f->name()).second)
            return std::unexpected(HostError{"facility \"" + std::string(f->name()) + "\" is registered twice"});
    }
    constexpr std::size_t icon_bytes = kDefaultIconSize * kDefaultIconSize * 4;
    if (context.default_icon_rgba.size() != icon_bytes)
        return std::unexpected(HostError{"default window icon has " + std::to_string(context.default_icon_rgba.size()) +
                                         " bytes, expected " + std::to_string(icon_bytes) + " (32x32 RGBA)"});
    if (!context.local_content.resolve("/"))
        return std::unexpected(HostError{"local content has no /index.html"});
    return {};
}

}  // namespace host
