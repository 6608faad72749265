// The content rules that hold a window's main-frame web navigations inside its navigation
// scope before any request is made, in the JSON of WebKit's content rule lists (the form
// every WebKit port compiles).
//
// Contract: `navigation_content_rules(scope)` blocks every top-frame http/https document load
// and then lifts the block for the loads whose serialized host the scope keeps
// (core/app/navigation_scope.hpp: exact hosts, domains with their subdomains, subdomains
// only), one "ignore-previous-rules" rule per entry, in the scope's order. The rules match
// the serialized address case-insensitively; user info, port, path, query and fragment never
// count as the host, and the hosts' special characters are escaped. Child frames and other
// schemes are untouched. Pure; the same scope always gives the same text.
#pragma once

#include <string>

#include "core/app/navigation_scope.hpp"

namespace host {

[[nodiscard]] std::string navigation_content_rules(const NavigationScope& scope);

}  // namespace host
