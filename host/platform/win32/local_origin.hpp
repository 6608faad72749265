// The local origin on WebView2: the custom scheme `localapp` (port::kLocalScheme), registered
// with the environment (environment_options.hpp), its pages served by the web view's resource
// filter. The engine's addresses of the local origin are the page addresses themselves,
// `localapp://host/<path>`, as on every backend: nothing is mapped.
//
// Contract (pure, on the URL parser):
//  - kLocalFilter: the resource filter's pattern, every URL of the scheme whatever its host;
//    the filter hands each of them to the program, which serves or refuses it, so that no
//    request of the scheme is left to anything else.
//  - `local_request(engine)`: what the program does with a request the filter passed on, by
//    its URL as the engine reports it:
//      foreign: not the scheme (also text that does not parse and does not begin with the
//        scheme): the local origin's handler leaves it to the engine;
//      local: exactly the local origin, `localapp://host` without port or credentials;
//        `path` is the path to look up in the local content (percent-encoding as the
//        parser left it);
//      refused: any other URL of the scheme (another host, a port, credentials, no host, or
//        text of the scheme that does not parse): answered with an error status, never
//        served.
//  - `is_local_address(engine)`: whether an address the engine reports is of the scheme (any
//    host): a page of the program's own, never an address a window stands for.
#pragma once

#include <string>
#include <string_view>

namespace host::win32 {

// The engine's address of the local origin's root, and the pattern of the request filter.
inline constexpr std::string_view kLocalOriginRoot = "localapp://host/";
inline constexpr std::wstring_view kLocalFilter = L"localapp:*";

struct LocalRequest {
    enum class Kind { foreign, local, refused };
    Kind kind = Kind::foreign;
    std::string path;  // local: the path to look up
};

[[nodiscard]] LocalRequest local_request(std::string_view engine);
[[nodiscard]] bool is_local_address(std::string_view engine);

}  // namespace host::win32
