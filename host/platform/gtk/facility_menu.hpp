// The `menu` facility: native GTK menus built by page script.
//
// Contract: menus and items are page resources (facility_resources.hpp), addressed by rid.
//   new {kind, id?, text?, enabled?, checked?, accelerator?, item?, items?: [rid], handler?}
//       kind: "menu" | "item" | "check" | "submenu" | "separator" | "predefined" (with
//       `item`: "copy" | "cut" | "paste" | "select_all" | "undo" | "redo" | "quit" |
//       "minimize" | "maximize" | "fullscreen" | "close_window" | "separator");
//       `handler` is a page callback (bridge registerCallback) that receives the clicks of
//       the menu's items. Answers {rid, id}.
//   create_default {handler?} → {rid, id}: a menu with File (Quit), Edit and Window submenus.
//   append/prepend {rid, items: [rid]}, insert {rid, items, position}, remove {rid, item},
//   remove_at {rid, position} → removed item {rid, id, kind} or null, items {rid} →
//   [{rid, id, kind}], get {rid, id} → {rid, id, kind} or null (searched in submenus too).
//   text/set_text {rid, text}, is_enabled/set_enabled {rid, enabled},
//   is_checked/set_checked {rid, checked} (check items only), set_accelerator {rid,
//   accelerator: "CmdOrCtrl+Shift+Q" | null}, set_icon {rid, icon: image rid | null}.
//   popup {rid, at?: {x, y} (physical pixels in the window), window?} shows the menu in
//   the calling window (default: at the pointer). set_as_window_menu {rid, window?} and
//   set_as_app_menu {rid} install a menu bar above the web view of the (calling) window.
//   set_as_help_menu_for_nsapp / set_as_windows_menu_for_nsapp: "not supported on this
//   platform".
// A click on an item calls the menu's handler with the event value
//   {"event": "menu-event", "id": <item id>, "payload": {"id": <item id>, "rid": <item rid>}}.
// Native widgets are rebuilt from the menu's state whenever it changes. GTK main thread.
#pragma once

#include <memory>

#include "core/app/facility.hpp"

namespace host::gtk {

std::shared_ptr<Facility> create_menu_facility();

}  // namespace host::gtk
