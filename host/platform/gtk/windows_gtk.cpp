// The port's windows, web views, monitors and pointer on GTK 3 and GDK. Reads state from
// GTK and GDK; the only changes are the window actions and the developer tools.
#include <string>

#include "platform/gtk/native.hpp"

namespace host::port {
namespace {

// GTK 3 gives a whole number here, 1 on ordinary screens and 2 on doubled ones, which is why the
// helpers below can multiply in integers without rounding.
int scale_of(GtkWidget* widget) {
    return gtk_widget_get_scale_factor(widget);
}

// GTK and GDK measure in application pixels, while the port gets device pixels: (100, 50) at scale
// 2 becomes (200, 100). Both factors are widened to 64 bits before the multiplication, so a large
// coordinate cannot overflow an int.
Point point(int x, int y, int scale) {
    return {std::int64_t(x) * scale, std::int64_t(y) * scale};
}
Extent extent(int width, int height, int scale) {
    return {std::int64_t(width) * scale, std::int64_t(height) * scale};
}

// A window has no GdkWindow until it is realized. The state is then 0, so callers testing a flag
// read it as not set.
GdkWindowState state_of(GtkWindow* window) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    return gdk ? gdk_window_get_state(gdk) : static_cast<GdkWindowState>(0);
}

// Dark counts when the application preference is on or when the theme's name carries a dark
// suffix: "Adwaita-dark" gives true even with the preference off. Without default settings, as
// when there is no display, the answer is false.
bool dark_theme() {
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return false;
    gboolean prefer_dark = FALSE;
    gchar* name = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
                 &name, nullptr);
    // g_object_get hands out a newly allocated copy of the string, so it needs an owner. The name
    // may be null, hence the test on the next line.
    gtk::GCharPtr owned(name);
    const std::string theme = name ? name : "";
    return prefer_dark || theme.ends_with("-dark") || theme.ends_with(":dark");
}

// The full area and the work area, which leaves out panels and docks where the desktop reports
// them, are both scaled by this monitor's own factor: a width of 1920 at scale 2 is reported as
// 3840.
Monitor monitor_of(GdkMonitor* monitor) {
    GdkRectangle geometry{};
    GdkRectangle work{};
    gdk_monitor_get_geometry(monitor, &geometry);
    gdk_monitor_get_workarea(monitor, &work);
    const int s = gdk_monitor_get_scale_factor(monitor);
    const char* model = gdk_monitor_get_model(monitor);
    Monitor m;
    // GDK may know no model; the name then keeps its default.
    if (model) m.name = model;
    m.position = point(geometry.x, geometry.y, s);
    m.size = extent(geometry.width, geometry.height, s);
    m.work_position = point(work.x, work.y, s);
    m.work_size = extent(work.width, work.height, s);
    m.scale_factor = double(s);
    return m;
}

}  // namespace

// An unknown label gives nullopt. A window not yet realized still gives an answer, but its
// positions and outer size stay zero and its state flags false, because those come from the
// GdkWindow.
std::optional<WindowInfo> window_info(Native& native, std::string_view label) {
    GtkWindow* w = native.window(label);
    if (!w) return std::nullopt;
    GtkWidget* widget = GTK_WIDGET(w);
    GdkWindow* gdk = gtk_widget_get_window(widget);
    const int s = scale_of(widget);
    WindowInfo info;
    int x = 0;
    int y = 0;
    if (gdk) gdk_window_get_origin(gdk, &x, &y);
    info.inner_position = point(x, y, s);
    // The frame extents include the window manager's title bar and borders, unlike the allocation
    // used for the inner size.
    GdkRectangle frame{};
    if (gdk) gdk_window_get_frame_extents(gdk, &frame);
    info.outer_position = point(frame.x, frame.y, s);
    info.inner_size =
        extent(gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget), s);
    info.outer_size = extent(frame.width, frame.height, s);
    info.scale_factor = double(s);
    const char* title = gtk_window_get_title(w);
    info.title = title ? title : "";
    info.dark_theme = dark_theme();
    // GTK 3 has no getter for fullscreen, iconified or keep-above, so these three come from the
    // GDK state, read once so that they agree with each other.
    const GdkWindowState state = state_of(w);
    info.fullscreen = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    info.minimized = (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    info.maximized = gtk_window_is_maximized(w) != FALSE;
    info.focused = gtk_window_is_active(w) != FALSE;
    info.decorated = gtk_window_get_decorated(w) != FALSE;
    info.resizable = gtk_window_get_resizable(w) != FALSE;
    // GTK offers maximizing exactly for resizable windows.
    info.maximizable = info.resizable;
    info.minimizable = gtk_window_get_type_hint(w) == GDK_WINDOW_TYPE_HINT_NORMAL;
    info.closable = gtk_window_get_deletable(w) != FALSE;
    // This is the widget's own show flag, not whether the user can see it: a minimized window
    // still counts as visible.
    info.visible = gtk_widget_get_visible(widget) != FALSE;
    info.enabled = gtk_widget_get_sensitive(widget) != FALSE;
    info.always_on_top = (state & GDK_WINDOW_STATE_ABOVE) != 0;
    GdkDisplay* display = gtk_widget_get_display(widget);
    GdkMonitor* monitor =
        gdk && display ? gdk_display_get_monitor_at_window(display, gdk) : nullptr;
    if (monitor) info.monitor = monitor_of(monitor);
    return info;
}

// These calls are requests to the window manager, which may carry them out later or not at all, so
// the new state need not show in window_info right after the return.
void window_action(Native& native, std::string_view label, WindowAction action) {
    GtkWindow* window = native.window(label);
    if (!window) return;
    switch (action) {
        case WindowAction::Minimize:
            gtk_window_iconify(window);
            break;
        case WindowAction::ToggleMaximize:
            if (gtk_window_is_maximized(window))
                gtk_window_unmaximize(window);
            else
                gtk_window_maximize(window);
            break;
        case WindowAction::ToggleFullscreen:
            // Before the window is realized the state reads 0, so this branch asks for fullscreen,
            // and GTK applies the request once the window is shown.
            if (state_of(window) & GDK_WINDOW_STATE_FULLSCREEN)
                gtk_window_unfullscreen(window);
            else
                gtk_window_fullscreen(window);
            break;
        case WindowAction::Close:
            // As the close button: the delete-event starts the close sequence, which asks
            // the page first (window_closing.hpp).
            gtk_window_close(window);
            break;
    }
}

std::vector<WebViewInfo> web_views(Native& native) {
    std::vector<WebViewInfo> out;
    out.reserve(native.web_views.size());
    for (const auto& [label, view] : native.web_views) {
        // For a widget outside any window GTK returns its topmost ancestor, possibly the view
        // itself, so the type is checked before the name is used. A window without a name of its
        // own answers with its type's name.
        GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
        const char* name = GTK_IS_WINDOW(top) ? gtk_widget_get_name(top) : nullptr;
        out.push_back({label, name ? name : ""});
    }
    return out;
}

// The position is relative to the top-level window, not to the screen.
std::optional<Bounds> web_view_bounds(Native& native, std::string_view label) {
    WebKitWebView* view = native.web_view(label);
    if (!view) return std::nullopt;
    GtkWidget* widget = GTK_WIDGET(view);
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    int x = 0;
    int y = 0;
    // Maps the view's top left corner into the window: under a menu bar 30 pixels high it is (0,
    // 30), reported as (0, 60) at scale 2. Outside a window it stays (0, 0).
    if (GTK_IS_WINDOW(top)) gtk_widget_translate_coordinates(widget, top, 0, 0, &x, &y);
    const int s = scale_of(widget);
    return Bounds{point(x, y, s), extent(gtk_widget_get_allocated_width(widget),
                                         gtk_widget_get_allocated_height(widget), s)};
}

void toggle_devtools(Native& native, std::string_view label) {
    WebKitWebView* view = native.web_view(label);
    if (!view) return;
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    // The inspector is available only with developer extras enabled, so they must be on before it
    // is shown. They stay on after it is closed.
    if (!webkit_settings_get_enable_developer_extras(settings))
        webkit_settings_set_enable_developer_extras(settings, TRUE);
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
    // The inspector has no web view until it has been opened, so null counts as closed and the
    // toggle shows it.
    WebKitWebViewBase* shown = webkit_web_inspector_get_web_view(inspector);
    if (shown && gtk_widget_get_visible(GTK_WIDGET(shown)))
        webkit_web_inspector_close(inspector);
    else
        webkit_web_inspector_show(inspector);
}

void edit_command(Native& native, std::string_view label, EditCommand command) {
    WebKitWebView* view = native.web_view(label);
    if (!view) return;
    // The switch has no default; this start value keeps the name valid for a value outside its
    // cases, which would then copy.
    const char* name = WEBKIT_EDITING_COMMAND_COPY;
    switch (command) {
        case EditCommand::Copy:
            name = WEBKIT_EDITING_COMMAND_COPY;
            break;
        case EditCommand::Cut:
            name = WEBKIT_EDITING_COMMAND_CUT;
            break;
        case EditCommand::Paste:
            name = WEBKIT_EDITING_COMMAND_PASTE;
            break;
        case EditCommand::SelectAll:
            name = WEBKIT_EDITING_COMMAND_SELECT_ALL;
            break;
        case EditCommand::Undo:
            name = WEBKIT_EDITING_COMMAND_UNDO;
            break;
        case EditCommand::Redo:
            name = WEBKIT_EDITING_COMMAND_REDO;
            break;
    }
    webkit_web_view_execute_editing_command(view, name);
}

void evaluate_script(Native& native, std::string_view label, const std::string& script) {
    WebKitWebView* view = native.web_view(label);
    if (!view) return;
    // The null arguments choose the page's main script world and leave out source address,
    // cancellation and callback. Execution is asynchronous, and the script's result or exception
    // is not reported back.
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
}

// The order is GDK's index order; without a default display the list is empty.
std::vector<Monitor> monitors(Native& /*native*/) {
    std::vector<Monitor> out;
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return out;
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
        out.push_back(monitor_of(gdk_display_get_monitor(display, i)));
    return out;
}

std::optional<Monitor> primary_monitor(Native& /*native*/) {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
    // Without a primary monitor set (plain X servers), the first one stands in.
    if (!monitor && display && gdk_display_get_n_monitors(display) > 0)
        monitor = gdk_display_get_monitor(display, 0);
    // Reached with null when there is no display or it has no monitors.
    if (!monitor) return std::nullopt;
    return monitor_of(monitor);
}

// Each step may yield null, for instance on a seat without a pointer, and the result is then
// nullopt.
std::optional<Point> cursor_position(Native& /*native*/) {
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return std::nullopt;
    int x = 0;
    int y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    // The scale is that of the monitor under the pointer: (400, 300) at scale 2 gives (800, 600).
    // With no monitor found, the coordinates pass unscaled.
    GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
    return point(x, y, monitor ? gdk_monitor_get_scale_factor(monitor) : 1);
}

}  // namespace host::port
