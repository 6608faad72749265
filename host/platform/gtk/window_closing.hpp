// The close sequence (core/app/window_close.hpp) of one GTK window and its web view.
//
// Contract: `attach_closing(window, view, question)` takes over the window's close button
// (delete-event): the page is asked with webkit_web_view_try_close(), the view's "close"
// signal destroys the window only when the host asked, and a before-unload question of the
// page ("script-dialog" of type BEFORE_UNLOAD_CONFIRM, on closing or on navigating away) is
// shown as a dialog of the window with `question`'s texts ('_' marks a button's access key).
// A page that neither lets go nor asks within kPageAnswerTime does not keep the window.
// port::destroy_window (here too) destroys it without asking. GTK main thread only.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "core/app/window_options.hpp"

namespace host::gtk {

void attach_closing(GtkWindow* window, WebKitWebView* view, LeaveQuestion question);

}  // namespace host::gtk
