// Files compiled into the program (see src/CMakeLists.txt): the manifest, the package
// information, the default window icon, the loading page, the notification shim
// and the page shown after the web page has stopped twice.
#pragma once

#include <span>
#include <string_view>

namespace kalmora::data {

extern const std::span<const unsigned char> app_json;
extern const std::string_view app_json_text;
extern const std::span<const unsigned char> package_json;
extern const std::string_view package_json_text;
extern const std::span<const unsigned char> default_icon_rgba;
extern const std::span<const unsigned char> index_html;
extern const std::span<const unsigned char> notify_shim;
extern const std::string_view notify_shim_text;
extern const std::span<const unsigned char> recovery_page;
extern const std::string_view recovery_page_text;

}  // namespace kalmora::data
