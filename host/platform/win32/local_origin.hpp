// The local origin on WebView2, which has no custom schemes here: the pages of
// `localapp://host/` are served under the address `https://localapp.host/` through the web
// view's resource-request filter, and reported to the core under their local address.
//
// Contract (pure, on the URL parser):
//  - `engine_address(page)`: the address the engine loads for a page address; a URL of the
//    local origin (scheme localapp, host "host") becomes the same path, query and fragment
//    under https://localapp.host; anything else is its own serialization.
//  - `page_address(engine)`: the reverse, for addresses the engine reports (navigation
//    targets, the sources of web messages): exactly https://localapp.host (no port, no
//    credentials) becomes localapp://host with the same path, query and fragment; any other
//    text comes back unchanged, also one that does not parse.
//  - `local_request_path(engine)`: for a request the filter passed on, the path to look up in
//    the local content (path only, percent-encoding as the parser left it) for every https
//    address of the host localapp.host, whatever its port or credentials (none of them may
//    reach the network), or nothing for another host, another scheme or no URL at all; such
//    requests are not the local origin's to answer. Only the exact origin is a local page
//    (`page_address`): a document served under another port stays a foreign page.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "url/url.hpp"

namespace host::win32 {

inline constexpr std::string_view kEngineLocalHost = "localapp.host";
// The engine's address of the local origin's root, and the pattern of the request filter.
inline constexpr std::string_view kEngineLocalOrigin = "https://localapp.host/";
inline constexpr std::wstring_view kEngineLocalFilter = L"https://localapp.host/*";

[[nodiscard]] std::string engine_address(const url::Url& page);
[[nodiscard]] std::string page_address(std::string_view engine);
[[nodiscard]] std::optional<std::string> local_request_path(std::string_view engine);

}  // namespace host::win32
