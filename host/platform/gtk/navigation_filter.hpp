// Holding back main-frame web navigations before any request is made.
//
// Contract: `load_with_navigation_filter` takes the core's content rules of the scope
// (core/app/content_rules.hpp: every top-frame http/https document load blocked except those
// whose host the scope names; child frames untouched) and looks them up in
// the store at `store_dir` by the digest of their text (asynchronously); when they are not
// stored yet, or the folder does not exist, it compiles them there (and drops rules stored
// under other digests), and when that folder cannot hold them, into a private temporary
// folder that is removed again once the rules are loaded. It then adds the rules to the web
// view's content manager and calls `ready` with them (borrowed for the call: a caller that
// keeps them, to give them to another manager, takes a reference); when they cannot be had
// anywhere it calls `ready(nullptr)`. `ready` is called once, from the main loop. Either way it
// makes no load itself: the caller loads only after `ready`, so no request of the view leaves
// before the decision is in place. The manager may be given to its view before or after `ready`. A
// blocked main-frame load ends in "load-failed", where the window passes it to its handler.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "core/app/window_options.hpp"

namespace host::gtk {

void load_with_navigation_filter(WebKitUserContentManager* manager, std::string store_dir,
                                 const NavigationScope& scope,
                                 std::function<void(WebKitUserContentFilter* filter)> ready);

}  // namespace host::gtk
