/*
 * Builds the host's context from compiled-in data, stopping at the first text that does not parse.
 */
#include "compiled_context.hpp"

#include "core/app/manifest.hpp"
#include "program_data.hpp"

namespace kalmora {

std::expected<host::AppContext, host::HostError> compiled_app_context() {
    auto manifest = host::parse_manifest(data::app_json_text);
    if (!manifest) return std::unexpected(manifest.error());
    auto package = host::parse_package_info(data::package_json_text, *manifest);
    if (!package) return std::unexpected(package.error());

    host::AppContext context;
    // The manifest can be moved only now, since parse_package_info above still reads it.
    context.manifest = std::move(*manifest);
    context.package = std::move(*package);
    context.default_icon_rgba = data::default_icon_rgba;
    context.local_content.add("/index.html", data::index_html);
    return context;
}

}  // namespace kalmora
