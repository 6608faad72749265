// The port's menus on GTK 3: context menus and menu bars built from the core's entries.
#include <string>

#include "platform/gtk/native.hpp"

namespace host::port {
namespace {

// The result is in the syntax that gtk_accelerator_parse reads: control and shift with key "Q"
// give "<Control><Shift>Q".
std::string gtk_accelerator(const Accelerator& a) {
    std::string out;
    if (a.control) out += "<Control>";
    if (a.shift) out += "<Shift>";
    if (a.alt) out += "<Alt>";
    if (a.super) out += "<Super>";
    return out + a.key;
}

// `data` is the heap copy of the entry's action made in build_item. An entry may carry no action,
// and calling an empty std::function would throw, hence the test.
void on_activate(GtkMenuItem*, gpointer data) {
    const auto& action = *static_cast<std::function<void()>*>(data);
    if (action) action();
}

// Runs when the signal's closure goes away, at the latest with its item, and pairs with the `new`
// in build_item.
void free_action(gpointer data, GClosure*) {
    delete static_cast<std::function<void()>*>(data);
}

// Declared ahead because build_item and build_shell call each other for nested submenus.
GtkWidget* build_shell(std::vector<MenuEntry>& entries, bool bar);

// Consumes the entry: its action is moved into the widget, so the same entries cannot be built a
// second time. The widget comes back with a floating reference that the shell takes over on
// append.
GtkWidget* build_item(MenuEntry& entry) {
    if (entry.kind == MenuEntry::Kind::Separator) return gtk_separator_menu_item_new();
    const bool check = entry.kind == MenuEntry::Kind::Check;
    GtkWidget* item = check ? gtk_check_menu_item_new() : gtk_menu_item_new();
    // Set before "activate" is connected: GTK emits that signal when the check state changes, so
    // the other order would run the action while the menu is being built.
    if (check) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), entry.checked);
    GtkWidget* label = gtk_accel_label_new(entry.text.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0.0F);
    if (entry.accelerator) {
        guint key = 0;
        GdkModifierType mods{};
        gtk_accelerator_parse(gtk_accelerator(*entry.accelerator).c_str(), &key, &mods);
        // This only draws the shortcut beside the text; it does not make the key combination work.
        gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, mods);
    }
    if (entry.icon) {
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
        const auto& img = *entry.icon;
        // g_bytes_new copies the pixels and the pixbuf keeps its own reference to the bytes, so
        // the icon outlives `entry`.
        auto bytes = std::unique_ptr<GBytes, decltype(&g_bytes_unref)>(
            g_bytes_new(img.rgba.data(), img.rgba.size()), g_bytes_unref);
        // Expects tightly packed RGBA rows: a 16 pixel wide icon has a row stride of 64 bytes.
        auto pixbuf = gtk::GObjectPtr<GdkPixbuf>::adopt(
            gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, int(img.width),
                                      int(img.height), int(img.width) * 4));
        GtkWidget* image = gtk_image_new_from_pixbuf(pixbuf.get());
        gtk_box_pack_start(GTK_BOX(box), image, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
        gtk_container_add(GTK_CONTAINER(item), box);
    } else {
        gtk_container_add(GTK_CONTAINER(item), label);
    }
    gtk_widget_set_sensitive(item, entry.enabled);
    // A submenu entry only opens its children; an action set on it is not connected.
    if (entry.kind == MenuEntry::Kind::Submenu) {
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), build_shell(entry.children, false));
    } else {
        g_signal_connect_data(item, "activate", G_CALLBACK(on_activate),
                              new std::function<void()>(std::move(entry.on_activate)), free_action,
                              GConnectFlags{});
    }
    return item;
}

GtkWidget* build_shell(std::vector<MenuEntry>& entries, bool bar) {
    GtkWidget* shell = bar ? gtk_menu_bar_new() : gtk_menu_new();
    for (auto& entry : entries) gtk_menu_shell_append(GTK_MENU_SHELL(shell), build_item(entry));
    gtk_widget_show_all(shell);
    return shell;
}

// GTK emits "deactivate" before it activates the clicked item. Destroying the menu right here
// would free that item and its action before the click is handled, so it waits for an idle turn of
// the main loop.
void destroy_later(GtkMenuShell* menu, gpointer) {
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer m) -> gboolean {
            gtk_widget_destroy(GTK_WIDGET(m));
            return G_SOURCE_REMOVE;
        },
        menu, nullptr);
}

}  // namespace

// A failed parse leaves the key value at 0. Modifiers are parsed but ignored, so "<Control>q"
// passes as well as "q".
bool is_key_name(std::string_view key) {
    guint keyval = 0;
    GdkModifierType mods{};
    gtk_accelerator_parse(std::string(key).c_str(), &keyval, &mods);
    return keyval != 0;
}

std::expected<void, std::string> popup_menu(Native& native, std::string_view window_label,
                                            std::vector<MenuEntry> entries,
                                            std::optional<Point> at) {
    GtkWindow* window = native.window(window_label);
    GdkWindow* gdk = window ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr;
    if (!gdk) return std::unexpected(std::string("the window is not shown"));
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
    // A one-pixel anchor for the menu's top-left corner; it stays at the window's origin when
    // neither a point nor a pointer is available.
    GdkRectangle rect{0, 0, 1, 1};
    if (at) {
        // GDK takes logical pixels: x = 301 at scale 2 becomes 150, the fraction being cut off.
        rect.x = int(at->x / scale);
        rect.y = int(at->y / scale);
    } else {
        GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gdk));
        if (GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr)
            gdk_window_get_device_position(gdk, pointer, &rect.x, &rect.y, nullptr);
    }
    GtkWidget* menu = build_shell(entries, false);
    gtk_menu_attach_to_widget(GTK_MENU(menu), GTK_WIDGET(window), nullptr);
    g_signal_connect(menu, "deactivate", G_CALLBACK(destroy_later), nullptr);
    gtk_menu_popup_at_rect(GTK_MENU(menu), gdk, &rect, GDK_GRAVITY_NORTH_WEST,
                           GDK_GRAVITY_NORTH_WEST, nullptr);
    return {};
}

void set_menu_bar(Native& native, std::string_view window_label, std::vector<MenuEntry> entries) {
    GtkWindow* window = native.window(window_label);
    // Checked before the bar is built, so no widget is left without a parent.
    if (!window || gtk_widget_in_destruction(GTK_WIDGET(window))) return;
    GtkWidget* bar = build_shell(entries, true);
    // The bar goes above the window's web view, in a box made the first time.
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
    // The box is known by its mark, not by its type alone, since the window's content may itself
    // be a GtkBox.
    GtkWidget* box =
        GTK_IS_BOX(child) && g_object_get_data(G_OBJECT(child), "host-menu-box") ? child : nullptr;
    if (!box) {
        box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        g_object_set_data(G_OBJECT(box), "host-menu-box", box);
        if (child) {
            // Removing the child drops the window's reference, possibly the last one; this extra
            // one keeps the widget alive until the box holds it.
            g_object_ref(child);
            gtk_container_remove(GTK_CONTAINER(window), child);
            gtk_box_pack_end(GTK_BOX(box), child, TRUE, TRUE, 0);
            g_object_unref(child);
        }
        gtk_container_add(GTK_CONTAINER(window), box);
    }
    // The box's data holds a plain pointer without a reference, so it must be replaced below once
    // the old bar is destroyed.
    if (auto* old = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(box), "host-menu-bar")))
        gtk_widget_destroy(old);
    gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
    g_object_set_data(G_OBJECT(box), "host-menu-bar", bar);
    gtk_widget_show_all(box);
}

}  // namespace host::port
