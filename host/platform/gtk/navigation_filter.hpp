// Holding back main-frame web navigations before any request is made.
//
// Contract: `navigation_filter_rules` turns a NavigationScope into WebKit content-rule JSON
// that blocks every top-frame http/https document load except those whose host the scope
// names; child frames are untouched. `load_with_navigation_filter` compiles those rules
// (asynchronously, into the profile's cache folder), adds them to the web view's content
// manager and then loads `uri`; if compiling fails it loads `uri` without them. A blocked
// main-frame load ends in "load-failed", where the window passes it to its handler.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "core/app/window_spec.hpp"

namespace host::gtk {

std::string navigation_filter_rules(const NavigationScope& scope);

void load_with_navigation_filter(WebKitWebView* view, WebKitUserContentManager* manager, const std::string& store_dir,
                                 const NavigationScope& scope, const std::string& uri);

}  // namespace host::gtk
