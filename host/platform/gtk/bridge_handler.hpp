// The command bridge on WebKitGTK: the host end of the transport in every web view.
//
// Contract: `attach_bridge(app, manager, view, label)` registers the message handler
// "__host_bridge__" with reply in the host's isolated script world (core/app/host_scripts.hpp)
// of the web view's content manager, and records the view under `label` in
// port::Native::web_views until it is destroyed (reporting both to the AppState). A message must
// be one string, the document URL, a line feed and the call text; anything else is refused as
// an error of the transport's reply (the transport then rejects the call when it can read its id).
// Each message is handled on the GTK main thread by host::dispatch_call: the caller is the window
// and web view of that label (the host's knowledge, never the page's), the page URL is the
// document address the transport read. The page's promise settles with the answer text, through
// the core's answer channel (core/bridge/answer_once.hpp) with the engine's reply as its sink. Page
// script in the main world and every child frame cannot reach the handler.
#pragma once

#include <string>

#include "platform/gtk/native.hpp"

namespace host::gtk {

void attach_bridge(port::Native& app, WebKitUserContentManager* manager, WebKitWebView* view,
                   const std::string& label);

}  // namespace host::gtk
