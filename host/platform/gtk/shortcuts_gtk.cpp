// A window's browser keys and buttons on WebKitGTK (core/app/shortcuts.hpp), its find bar and
// printing.
//
// Keys reach the page first: the web view's key handler hands each key to the page and
// stops it; a key the page did not handle (no preventDefault, nothing typed) comes back
// through the same signal, which WebKit then lets through to the handlers connected after its
// own. That is where the window's keys are looked up, so a page that keeps a key keeps it.
// Alt+Left and Alt+Right are the exception: the engine counts arrow keys as handled wherever
// the page could scroll, so back and forward are the window's before the page sees them.
// The mouse's back and forward buttons (8 and 9) and Ctrl with the wheel are the window's.
// The zoom level is the web view's and stays across navigations for the run.
//
// The find bar lies over the page's top right corner: an entry, the number of matches, and
// buttons for the previous and next match; Enter finds the next match, Shift+Enter the
// previous one, Escape closes the bar and gives the focus back to the page.
#include <optional>
#include <string>

#include "core/app/shortcuts.hpp"
#include "platform/gtk/native.hpp"

namespace host::gtk {
namespace {

constexpr guint kFindOptions =
    WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;
constexpr guint kMaxMatches = 1000;

struct FindBar {
    WebKitWebView* view = nullptr;
    GtkWidget* revealer = nullptr;
    GtkWidget* entry = nullptr;
    GtkWidget* count = nullptr;
};

void free_find_bar(gpointer data) {
    delete static_cast<FindBar*>(data);
}

WebKitFindController* finder(const FindBar& bar) {
    return webkit_web_view_get_find_controller(bar.view);
}

void open_find_bar(FindBar& bar) {
    gtk_revealer_set_reveal_child(GTK_REVEALER(bar.revealer), TRUE);
    gtk_widget_grab_focus(bar.entry);
    gtk_editable_select_region(GTK_EDITABLE(bar.entry), 0, -1);
}

void close_find_bar(FindBar& bar) {
    webkit_find_controller_search_finish(finder(bar));
    gtk_label_set_text(GTK_LABEL(bar.count), "");
    gtk_revealer_set_reveal_child(GTK_REVEALER(bar.revealer), FALSE);
    gtk_widget_grab_focus(GTK_WIDGET(bar.view));
}

void on_search_changed(GtkSearchEntry* entry, gpointer data) {
    auto& bar = *static_cast<FindBar*>(data);
    const char* text = gtk_entry_get_text(GTK_ENTRY(entry));
    if (!text || !*text) {
        webkit_find_controller_search_finish(finder(bar));
        gtk_label_set_text(GTK_LABEL(bar.count), "");
        return;
    }
    webkit_find_controller_count_matches(finder(bar), text, kFindOptions, kMaxMatches);
    webkit_find_controller_search(finder(bar), text, kFindOptions, kMaxMatches);
}

void on_counted(WebKitFindController*, guint count, gpointer data) {
    auto& bar = *static_cast<FindBar*>(data);
    const std::string text = count == 0   ? "Keine Treffer"
                             : count == 1 ? "1 Treffer"
                                          : std::to_string(count) + " Treffer";
    gtk_label_set_text(GTK_LABEL(bar.count), text.c_str());
}

void on_not_found(WebKitFindController*, gpointer data) {
    gtk_label_set_text(GTK_LABEL(static_cast<FindBar*>(data)->count), "Keine Treffer");
}

gboolean on_entry_key(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto& bar = *static_cast<FindBar*>(data);
    if (event->keyval == GDK_KEY_Escape) {
        close_find_bar(bar);
        return TRUE;
    }
    if (event->keyval != GDK_KEY_Return && event->keyval != GDK_KEY_KP_Enter) return FALSE;
    if (event->state & GDK_SHIFT_MASK)
        webkit_find_controller_search_previous(finder(bar));
    else
        webkit_find_controller_search_next(finder(bar));
    return TRUE;
}

GtkWidget* icon_button(const char* icon, const char* tooltip, GCallback clicked, gpointer data) {
    GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON);
    gtk_widget_set_tooltip_text(button, tooltip);
    gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
    g_signal_connect_swapped(button, "clicked", clicked, data);
    return button;
}

GtkWidget* make_find_bar(FindBar& bar) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    gtk_style_context_add_class(gtk_widget_get_style_context(box), "background");
    gtk_container_set_border_width(GTK_CONTAINER(box), 4);
    bar.entry = gtk_search_entry_new();
    gtk_entry_set_placeholder_text(GTK_ENTRY(bar.entry), "Auf der Seite suchen");
    gtk_entry_set_width_chars(GTK_ENTRY(bar.entry), 24);
    bar.count = gtk_label_new("");
    gtk_label_set_width_chars(GTK_LABEL(bar.count), 12);
    gtk_box_pack_start(GTK_BOX(box), bar.entry, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), bar.count, FALSE, FALSE, 0);
    gtk_box_pack_start(
        GTK_BOX(box),
        icon_button("go-up-symbolic", "Vorheriger Treffer", G_CALLBACK(+[](FindBar* b) {
                        webkit_find_controller_search_previous(finder(*b));
                    }),
                    &bar),
        FALSE, FALSE, 0);
    gtk_box_pack_start(
        GTK_BOX(box),
        icon_button("go-down-symbolic", "N\u00E4chster Treffer",
                    G_CALLBACK(+[](FindBar* b) { webkit_find_controller_search_next(finder(*b)); }),
                    &bar),
        FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box),
                       icon_button("window-close-symbolic", "Suche schlie\u00DFen",
                                   G_CALLBACK(+[](FindBar* b) { close_find_bar(*b); }), &bar),
                       FALSE, FALSE, 0);
    g_signal_connect(bar.entry, "search-changed", G_CALLBACK(on_search_changed), &bar);
    g_signal_connect(bar.entry, "key-press-event", G_CALLBACK(on_entry_key), &bar);
    WebKitFindController* controller = finder(bar);
    g_signal_connect(controller, "counted-matches", G_CALLBACK(on_counted), &bar);
    g_signal_connect(controller, "failed-to-find-text", G_CALLBACK(on_not_found), &bar);

    bar.revealer = gtk_revealer_new();
    gtk_revealer_set_transition_type(GTK_REVEALER(bar.revealer), GTK_REVEALER_TRANSITION_TYPE_NONE);
    gtk_widget_set_halign(bar.revealer, GTK_ALIGN_END);
    gtk_widget_set_valign(bar.revealer, GTK_ALIGN_START);
    gtk_container_add(GTK_CONTAINER(bar.revealer), box);
    return bar.revealer;
}

void zoom(WebKitWebView* view, int step) {
    webkit_web_view_set_zoom_level(view, next_zoom(webkit_web_view_get_zoom_level(view), step));
}

void run(WebKitWebView* view, FindBar& bar, WindowShortcut action) {
    switch (action) {
        case WindowShortcut::reload:
            return webkit_web_view_reload(view);
        case WindowShortcut::reload_bypassing_cache:
            return webkit_web_view_reload_bypass_cache(view);
        case WindowShortcut::back:
            return webkit_web_view_go_back(view);
        case WindowShortcut::forward:
            return webkit_web_view_go_forward(view);
        case WindowShortcut::zoom_in:
            return zoom(view, 1);
        case WindowShortcut::zoom_out:
            return zoom(view, -1);
        case WindowShortcut::zoom_reset:
            return zoom(view, 0);
        case WindowShortcut::find:
            return open_find_bar(bar);
        case WindowShortcut::print: {
            auto operation =
                GObjectPtr<WebKitPrintOperation>::adopt(webkit_print_operation_new(view));
            GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
            (void)webkit_print_operation_run_dialog(operation.get(),
                                                    GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr);
            return;
        }
    }
}

std::optional<WindowShortcut> shortcut_of(const GdkEventKey* event) {
    const char* name = gdk_keyval_name(event->keyval);
    if (name == nullptr) return std::nullopt;
    return shortcut_for(KeyChord{name, (event->state & GDK_CONTROL_MASK) != 0,
                                 (event->state & GDK_SHIFT_MASK) != 0,
                                 (event->state & GDK_MOD1_MASK) != 0});
}

bool is_history(WindowShortcut action) {
    return action == WindowShortcut::back || action == WindowShortcut::forward;
}

// A key the page did not keep (see the top of this file).
gboolean on_key(GtkWidget* widget, GdkEventKey* event, gpointer data) {
    const auto action = shortcut_of(event);
    if (!action || is_history(*action)) return FALSE;
    run(WEBKIT_WEB_VIEW(widget), *static_cast<FindBar*>(data), *action);
    return TRUE;
}

// Alt+Left and Alt+Right: the engine takes arrow keys as handled by the page whenever it
// could scroll or move a caret, so these are the window's before the page sees them.
gboolean on_history_key(GtkWidget* widget, GdkEventKey* event, gpointer data) {
    const auto action = shortcut_of(event);
    if (!action || !is_history(*action)) return FALSE;
    run(WEBKIT_WEB_VIEW(widget), *static_cast<FindBar*>(data), *action);
    return TRUE;
}

gboolean on_button(GtkWidget* widget, GdkEventButton* event, gpointer data) {
    if (event->type != GDK_BUTTON_PRESS || (event->button != 8 && event->button != 9)) return FALSE;
    run(WEBKIT_WEB_VIEW(widget), *static_cast<FindBar*>(data),
        shortcut_for(event->button == 8 ? MouseButton::back : MouseButton::forward));
    return TRUE;
}

gboolean on_scroll(GtkWidget* widget, GdkEventScroll* event, gpointer) {
    if (!(event->state & GDK_CONTROL_MASK)) return FALSE;
    int step = 0;
    if (event->direction == GDK_SCROLL_UP) step = 1;
    if (event->direction == GDK_SCROLL_DOWN) step = -1;
    if (event->direction == GDK_SCROLL_SMOOTH && event->delta_y != 0)
        step = event->delta_y < 0 ? 1 : -1;
    if (step != 0) zoom(WEBKIT_WEB_VIEW(widget), step);
    return TRUE;
}

}  // namespace

GtkWidget* attach_shortcuts(WebKitWebView* view) {
    auto* bar = new FindBar{view};
    GtkWidget* overlay = gtk_overlay_new();
    g_object_set_data_full(G_OBJECT(overlay), "host-find-bar", bar, free_find_bar);
    gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(view));
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), make_find_bar(*bar));
    g_signal_connect(view, "key-press-event", G_CALLBACK(on_history_key), bar);
    g_signal_connect_after(view, "key-press-event", G_CALLBACK(on_key), bar);
    g_signal_connect(view, "button-press-event", G_CALLBACK(on_button), bar);
    g_signal_connect(view, "scroll-event", G_CALLBACK(on_scroll), nullptr);
    return overlay;
}

}  // namespace host::gtk
