// Files compiled into the program (see src/CMakeLists.txt): the manifest, the package
// information, the default window icon, the loading page, the notification shim
// the page shown after the web page has stopped twice, and the page (with its script) shown
// when the application's address cannot be loaded.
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
extern const std::span<const unsigned char> load_error_page;
extern const std::string_view load_error_page_text;
extern const std::span<const unsigned char> load_error_script;
extern const std::string_view load_error_script_text;

}  // namespace kalmora::data
