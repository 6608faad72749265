/*
 * Lists the application's web views and, for one of them, reports its place and size or toggles
 * the inspector. For the commands about one view, dispatch first has target_view turn the label
 * into a widget, then passes that widget to the matching helper. Results and errors meet in one
 * Result, which is answered at a single point at the end. No state is kept here; everything is
 * read from the widgets at the time of the call.
 */
#include "platform/gtk/facility_webview.hpp"

#include <nlohmann/json.hpp>

#include "core/facilities/facility_args.hpp"
#include "platform/gtk/bridge_access.hpp"

namespace host::gtk {
namespace {

using nlohmann::json;
using Result = std::expected<json, std::string>;

std::expected<WebKitWebView*, std::string> target_view(const bridge::CommandCall& call) {
    auto label = facilities::optional_string(call.command, facilities::args_object(call.args), "label");
    if (!label) return std::unexpected(label.error());
    const std::string name = label->value_or(call.caller.webview_label);
    App::Native* app = call.app ? native_of(*call.app) : nullptr;
    if (!app) return std::unexpected(std::string("the application is not running"));
    WebKitWebView* view = web_view_by_label(*app, name);
    if (!view) return std::unexpected("webview \"" + name + "\" not found");
    return view;
}

// The top-level window's widget name serves as its label. gtk_widget_get_toplevel returns the
// topmost widget even when that is no window, hence the type check; a view outside a window gives
// "".
std::string window_label_of(WebKitWebView* view) {
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    const char* name = GTK_IS_WINDOW(top) ? gtk_widget_get_name(top) : nullptr;
    return name ? name : "";
}

// Maps the view's own (0, 0) into window coordinates, then scales to physical pixels: an offset of
// (10, 40) at scale 2 answers (20, 80). Without a window the result stays (0, 0).
Result position(WebKitWebView* view) {
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    int x = 0, y = 0;
    if (GTK_IS_WINDOW(top)) gtk_widget_translate_coordinates(GTK_WIDGET(view), top, 0, 0, &x, &y);
    const int s = gtk_widget_get_scale_factor(GTK_WIDGET(view));
    return json{{"x", x * s}, {"y", y * s}};
}

Result size(WebKitWebView* view) {
    const int s = gtk_widget_get_scale_factor(GTK_WIDGET(view));
    return json{{"width", gtk_widget_get_allocated_width(GTK_WIDGET(view)) * s},
                {"height", gtk_widget_get_allocated_height(GTK_WIDGET(view)) * s}};
}

Result toggle_devtools(WebKitWebView* view) {
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    // WebKit offers the inspector just when developer extras are on, so this must come before the
    // show call below. The setting stays on after the inspector is closed.
    if (!webkit_settings_get_enable_developer_extras(settings)) webkit_settings_set_enable_developer_extras(settings, TRUE);
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
    // The inspector has no web view of its own until it has been opened, so the pointer is tested
    // before its visibility is asked.
    if (webkit_web_inspector_get_web_view(inspector) && gtk_widget_get_visible(GTK_WIDGET(webkit_web_inspector_get_web_view(inspector))))
        webkit_web_inspector_close(inspector);
    else
        webkit_web_inspector_show(inspector);
    return nullptr;
}

class WebviewFacility final : public Facility {
public:
    std::string_view name() const override { return "webview"; }

    bool dispatch(bridge::CommandCall& call) override {
        const std::string& c = call.command;
        Result result;
        if (c == "get_all_webviews") {
            App::Native* app = call.app ? native_of(*call.app) : nullptr;
            json out = json::array();
            // Without a running app the answer is an empty list, whereas the commands on a single
            // view report an error.
            if (app)
                for (const auto& [label, view] : app->web_views)
                    out.push_back({{"label", label}, {"windowLabel", window_label_of(view)}});
            result = out;
        } else if (c == "webview_position" || c == "webview_size" || c == "internal_toggle_devtools") {
            auto view = target_view(call);
            if (!view) result = std::unexpected(view.error());
            else if (c == "webview_position") result = position(*view);
            else if (c == "webview_size") result = size(*view);
            else result = toggle_devtools(*view);
        } else {
            return false;
        }
        if (result) call.answer->resolve(std::move(*result));
        else call.answer->reject(std::move(result.error()));
        return true;
    }
};

}  // namespace

std::shared_ptr<Facility> create_webview_facility() { return std::make_shared<WebviewFacility>(); }

}  // namespace host::gtk
