// What host facilities can reach of the running GTK application, beyond the CommandCall.
//
// Contract (GTK main thread only, which is where the bridge dispatches every call):
//  - `native_of(handle)`: the App::Native behind the application handle of a call
//    (CommandCall::app); nullptr for a handle of no running GTK application.
//  - `window_by_label` / `web_view_by_label`: the live window / web view with that label
//    (a window and its web view share the label the window was created with); nullptr when
//    there is none (never created, or already destroyed). CommandCall::caller names the
//    calling window and web view.
//  - `deliver_event(view, callback, payload)`: runs
//    window.__HOST_INTERNALS__.deliver(callback, payload) in the page's own script world of
//    the web view's top-level document, where `callback` is a number the page registered
//    with registerCallback (bridge.js). Fire and forget: a page without that callback, or
//    one that has navigated away meanwhile, ignores it.
#pragma once

#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/gtk/app_native.hpp"

namespace host::gtk {

App::Native* native_of(const AppHandle& handle);
GtkWindow* window_by_label(App::Native& app, std::string_view label);
WebKitWebView* web_view_by_label(App::Native& app, std::string_view label);
void deliver_event(WebKitWebView* view, std::uint64_t callback, const nlohmann::json& payload);

}  // namespace host::gtk

namespace host::gtk {

// Makes `app` the one that native_of finds; called by AppBuilder::build.
void register_native(App::Native& app);

}  // namespace host::gtk
