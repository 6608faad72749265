// The `window` facility on GTK 3. Reads window state from GTK and GDK; nothing here
// changes a window except internal_toggle_maximize.
#include "platform/gtk/facility_window.hpp"

#include <functional>
#include <map>

#include "core/facilities/facility_args.hpp"
#include "platform/gtk/bridge_access.hpp"

namespace host::gtk {

using nlohmann::json;
using Result = std::expected<json, std::string>;

// Turns the optional label into a window, falling back to the caller's window label. It sits
// outside the unnamed namespace, unlike the helpers below, so it can be linked from other source
// files.
std::expected<GtkWindow*, std::string> target_window(const bridge::CommandCall& call, const json& args) {
    auto label = facilities::optional_string(call.command, args, "label");
    if (!label) return std::unexpected(label.error());
    const std::string name = label->value_or(call.caller.window_label);
    App::Native* app = call.app ? native_of(*call.app) : nullptr;
    if (!app) return std::unexpected(std::string("the application is not running"));
    GtkWindow* window = window_by_label(*app, name);
    if (!window) return std::unexpected("window \"" + name + "\" not found");
    return window;
}

namespace {

// The casts make the JSON numbers integers, so pages receive 200 and not 200.0. Callers pass
// values already multiplied by the scale factor.
json point(double x, double y) { return {{"x", static_cast<std::int64_t>(x)}, {"y", static_cast<std::int64_t>(y)}}; }
json extent(double w, double h) {
    return {{"width", static_cast<std::int64_t>(w)}, {"height", static_cast<std::int64_t>(h)}};
}

int scale_of(GtkWindow* window) { return gtk_widget_get_scale_factor(GTK_WIDGET(window)); }

// A window that is not realized has no GdkWindow yet. It reports no state flags, so is_fullscreen,
// is_minimized and is_always_on_top answer false for it.
GdkWindowState state_of(GtkWindow* window) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    return gdk ? gdk_window_get_state(gdk) : static_cast<GdkWindowState>(0);
}

// Dark is reported when the prefer-dark setting is on or the theme name ends in "-dark" or
// ":dark". "Adwaita-dark" is dark by its name alone; "Adwaita" depends on the setting. Without
// GtkSettings the answer is "light".
std::string theme_name() {
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return "light";
    gboolean prefer_dark = FALSE;
    gchar* name = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name, nullptr);
    // g_object_get hands out a copy of the string, which the caller must free; owned does that on
    // return. The name may still be null, so it is tested before use.
    GCharPtr owned(name);
    const std::string theme = name ? name : "";
    const bool dark = prefer_dark || theme.ends_with("-dark") || theme.ends_with(":dark");
    return dark ? "dark" : "light";
}

// Walks from display to seat to pointer, where each step may yield null; a break in the chain ends
// in the one error below.
Result cursor_position() {
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return std::unexpected(std::string("no pointer device"));
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    // GDK positions are in logical pixels, so the scale comes from the monitor under the pointer:
    // (100, 50) on a monitor with scale 2 answers (200, 100). If no monitor is found, the scale is
    // taken as 1.
    GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
    const int scale = monitor ? gdk_monitor_get_scale_factor(monitor) : 1;
    return point(double(x) * scale, double(y) * scale);
}

Result monitors() {
    GdkDisplay* display = gdk_display_get_default();
    json out = json::array();
    // No display means an empty list, not an error.
    if (!display) return out;
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) out.push_back(monitor_json(gdk_display_get_monitor(display, i)));
    return out;
}

Result primary_monitor() {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
    // Without a primary monitor set (plain X servers), the first one stands in.
    if (!monitor && display && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
    return monitor ? monitor_json(monitor) : json(nullptr);
}

// Takes the point in physical pixels and compares it with each monitor's logical rectangle
// multiplied by that monitor's scale. The first monitor that contains the point is the answer; a
// point outside them all gives null.
Result monitor_from_point(const bridge::CommandCall& call, const json& args) {
    auto x = facilities::required_int(call.command, args, "x");
    if (!x) return std::unexpected(x.error());
    auto y = facilities::required_int(call.command, args, "y");
    if (!y) return std::unexpected(y.error());
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return json(nullptr);
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        GdkMonitor* m = gdk_display_get_monitor(display, i);
        GdkRectangle r;
        gdk_monitor_get_geometry(m, &r);
        // Held in 64 bits so that the products below are computed in 64 bits too.
        const std::int64_t s = gdk_monitor_get_scale_factor(m);
        // The left and top edges belong to the monitor, the right and bottom ones do not, so
        // neighbours do not both claim a shared edge. At scale 1, a monitor at x 1920 with width
        // 1920 covers 1920 to 3839. At scale 2, one at x 0 with width 1920 covers 0 to 3839.
        if (*x >= r.x * s && *x < (r.x + r.width) * s && *y >= r.y * s && *y < (r.y + r.height) * s)
            return monitor_json(m);
    }
    return json(nullptr);
}

using WindowQuery = std::function<Result(GtkWindow*)>;

// Maps a command name to the function that answers it for one window. Each entry is a command by
// itself: dispatch looks here first, resolves the target window and passes it in, so the functions
// may rely on a window that was found. The table is built on first use and then shared by all
// calls.
const std::map<std::string, WindowQuery, std::less<>>& window_queries() {
    static const std::map<std::string, WindowQuery, std::less<>> table{
        {"inner_position", [](GtkWindow* w) -> Result {
             GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
             int x = 0, y = 0;
             // Before the window is realized there is no origin to read, and the answer is (0, 0).
             if (gdk) gdk_window_get_origin(gdk, &x, &y);
             const int s = scale_of(w);
             return point(double(x) * s, double(y) * s);
         }},
        {"outer_position", [](GtkWindow* w) -> Result {
             GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
             GdkRectangle frame{};
             // Frame extents include the window manager's decorations, which the GdkWindow's own
             // origin does not. The rectangle starts zeroed, so an unrealized window answers (0,
             // 0).
             if (gdk) gdk_window_get_frame_extents(gdk, &frame);
             const int s = scale_of(w);
             return point(double(frame.x) * s, double(frame.y) * s);
         }},
        {"inner_size", [](GtkWindow* w) -> Result {
             const int s = scale_of(w);
             // The allocation is in logical pixels: 800 by 600 at scale 2 answers 1600 by 1200.
             return extent(double(gtk_widget_get_allocated_width(GTK_WIDGET(w))) * s,
                           double(gtk_widget_get_allocated_height(GTK_WIDGET(w))) * s);
         }},
        {"outer_size", [](GtkWindow* w) -> Result {
             GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
             GdkRectangle frame{};
             // Same source as outer_position, so the two together describe one rectangle around
             // window and decorations. It is 0 by 0 until the window is realized.
             if (gdk) gdk_window_get_frame_extents(gdk, &frame);
             const int s = scale_of(w);
             return extent(double(frame.width) * s, double(frame.height) * s);
         }},
        {"scale_factor", [](GtkWindow* w) -> Result { return double(scale_of(w)); }},
        {"title", [](GtkWindow* w) -> Result {
             // GTK returns null for a window whose title was never set; the page gets an empty
             // string.
             const char* title = gtk_window_get_title(w);
             return std::string(title ? title : "");
         }},
        {"theme", [](GtkWindow*) -> Result { return theme_name(); }},
        {"is_fullscreen", [](GtkWindow* w) -> Result { return (state_of(w) & GDK_WINDOW_STATE_FULLSCREEN) != 0; }},
        {"is_minimized", [](GtkWindow* w) -> Result { return (state_of(w) & GDK_WINDOW_STATE_ICONIFIED) != 0; }},
        {"is_maximized", [](GtkWindow* w) -> Result { return gtk_window_is_maximized(w) != FALSE; }},
        {"is_focused", [](GtkWindow* w) -> Result { return gtk_window_is_active(w) != FALSE; }},
        {"is_decorated", [](GtkWindow* w) -> Result { return gtk_window_get_decorated(w) != FALSE; }},
        {"is_resizable", [](GtkWindow* w) -> Result { return gtk_window_get_resizable(w) != FALSE; }},
        // GTK offers maximizing exactly for resizable windows.
        {"is_maximizable", [](GtkWindow* w) -> Result { return gtk_window_get_resizable(w) != FALSE; }},
        {"is_minimizable", [](GtkWindow* w) -> Result {
             // GTK has no getter for this, so the type hint decides: a normal window answers true,
             // one with a dialog or utility hint false.
             const GdkWindowTypeHint hint = gtk_window_get_type_hint(w);
             return hint == GDK_WINDOW_TYPE_HINT_NORMAL;
         }},
        {"is_closable", [](GtkWindow* w) -> Result { return gtk_window_get_deletable(w) != FALSE; }},
        {"is_visible", [](GtkWindow* w) -> Result { return gtk_widget_get_visible(GTK_WIDGET(w)) != FALSE; }},
        {"is_enabled", [](GtkWindow* w) -> Result { return gtk_widget_get_sensitive(GTK_WIDGET(w)) != FALSE; }},
        {"is_always_on_top", [](GtkWindow* w) -> Result { return (state_of(w) & GDK_WINDOW_STATE_ABOVE) != 0; }},
        {"current_monitor", [](GtkWindow* w) -> Result {
             GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
             GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w));
             // An unrealized window is on no monitor yet, so the answer is null, not a guess.
             GdkMonitor* m = gdk && display ? gdk_display_get_monitor_at_window(display, gdk) : nullptr;
             return m ? monitor_json(m) : json(nullptr);
         }},
        {"internal_toggle_maximize", [](GtkWindow* w) -> Result {
             if (!gtk_window_get_resizable(w)) return nullptr;  // not maximizable: nothing to toggle
             // Both calls are requests to the window manager, which may act later or refuse. An
             // is_maximized query right after this one can still give the old state.
             if (gtk_window_is_maximized(w)) gtk_window_unmaximize(w);
             else gtk_window_maximize(w);
             return nullptr;
         }},
    };
    return table;
}

class WindowFacility final : public Facility {
public:
    std::string_view name() const override { return "window"; }

    bool dispatch(bridge::CommandCall& call) override {
        const std::string& c = call.command;
        const json& args = facilities::args_object(call.args);
        Result result;
        // Only commands from the table read the label argument and need a window. The monitor and
        // cursor commands below work without either.
        if (const auto it = window_queries().find(c); it != window_queries().end()) {
            auto window = target_window(call, args);
            result = window ? it->second(*window) : Result(std::unexpected(window.error()));
        } else if (c == "get_all_windows") {
            App::Native* app = call.app ? native_of(*call.app) : nullptr;
            json labels = json::array();
            // Without a running app the list stays empty and the call still succeeds.
            if (app) for (const auto& [label, w] : app->windows) labels.push_back(label);
            result = labels;
        } else if (c == "available_monitors") {
            result = monitors();
        } else if (c == "primary_monitor") {
            result = primary_monitor();
        } else if (c == "monitor_from_point") {
            result = monitor_from_point(call, args);
        } else if (c == "cursor_position") {
            result = cursor_position();
        } else if (c == "activity_name" || c == "scene_identifier") {
            // These names are known but refused, so the page gets a reason; returning false would
            // mark them as unknown commands.
            result = std::unexpected("window." + c + " belongs to mobile platforms and is not available on this platform");
        } else {
            // Leaves before the answer is used, so the call is still open for whoever gets the
            // false.
            return false;
        }
        if (result) call.answer->resolve(std::move(*result));
        else call.answer->reject(std::move(result.error()));
        return true;
    }
};

}  // namespace

// The one place that builds a monitor's JSON, so every monitor command answers in the same shape.
// The monitor must not be null; callers check first. GDK gives geometry and work area in logical
// pixels and both are scaled here: 1920 by 1080 at scale 2 is reported as 3840 by 2160.
json monitor_json(GdkMonitor* monitor) {
    GdkRectangle geometry{}, work{};
    gdk_monitor_get_geometry(monitor, &geometry);
    gdk_monitor_get_workarea(monitor, &work);
    const int s = gdk_monitor_get_scale_factor(monitor);
    // The model can be unknown, in which case GDK returns null and the name is JSON null, not an
    // empty string.
    const char* model = gdk_monitor_get_model(monitor);
    return {{"name", model ? json(model) : json(nullptr)},
            {"position", point(double(geometry.x) * s, double(geometry.y) * s)},
            {"size", extent(double(geometry.width) * s, double(geometry.height) * s)},
            {"workArea",
             {{"position", point(double(work.x) * s, double(work.y) * s)},
              {"size", extent(double(work.width) * s, double(work.height) * s)}}},
            {"scaleFactor", double(s)}};
}

std::shared_ptr<Facility> create_window_facility() { return std::make_shared<WindowFacility>(); }

}  // namespace host::gtk
