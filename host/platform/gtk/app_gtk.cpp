// The port's application and event loop on GTK's main context: build, loop, set-up step,
// default window icon, engine facts and the message box.
//
// The loop is a plain GLib main loop, not a GtkApplication: each start is a process of its
// own, and a GtkApplication connects to the session bus at start-up (session-manager
// look-ups, the desktop portal's inhibit interface, which activates the portal on a
// session's first start) before the first window. Nothing on the way to the first request
// uses the session bus. The identity stays: the program name (the windows' class) is the
// identifier, the default icon is set; notifications carry the identity the core gives the
// notifier (port::create_notifier).
//
// The signals that ask a desktop program to stop (SIGTERM at the session's end, SIGINT,
// SIGHUP) end the session the core's way while the loop runs: every window closes without
// asking its page, so that the engine writes what the pages stored, and the loop ends. The
// session manager's end-of-session request does the same (session_client.hpp).
#include <glib-unix.h>

#include <csignal>
#include <string>
#include <vector>

#include "platform/gtk/native.hpp"

namespace host::port {

void NativeDeleter::operator()(Native* native) const {
    delete native;
}

GtkWindow* Native::window(std::string_view label) const {
    const auto it = windows.find(label);
    return it == windows.end() ? nullptr : it->second;
}

WebKitWebView* Native::web_view(std::string_view label) const {
    const auto it = web_views.find(label);
    return it == web_views.end() ? nullptr : it->second;
}

void Native::fail(HostError error) {
    if (!failure) failure = std::move(error);
    quit();
}

void Native::quit() {
    quitting = true;
    g_main_loop_quit(loop.get());
}

namespace {

// Start-up: the default icon and the profile's web context, then the set-up step.
void start(Native& native) {
    const auto& icon = native.state.context.default_icon_rgba;
    // The pixels are compiled in and stay valid for the whole process: wrapped, not copied.
    native.default_icon = gtk::GObjectPtr<GdkPixbuf>::adopt(
        gdk_pixbuf_new_from_data(icon.data(), GDK_COLORSPACE_RGB, TRUE, 8, kDefaultIconSize,
                                 kDefaultIconSize, kDefaultIconSize * 4, nullptr, nullptr));
    gtk_window_set_default_icon(native.default_icon.get());

    gtk::check_profile(native);
    auto context =
        gtk::create_web_context(native.state.context.manifest, native.state.context.local_content);
    if (!context) return native.fail(context.error());
    native.web_context = std::move(*context);
    gtk::watch_downloads(native);

    if (auto result = native.state.run_setup(); !result) native.fail(result.error());
}

// The stop signals' handlers on the loop, for as long as it runs.
class StopSignals {
  public:
    explicit StopSignals(Native& native) {
        for (const int signal : {SIGTERM, SIGINT, SIGHUP})
            sources_.push_back(g_unix_signal_add(signal, on_stop, &native));
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    ~StopSignals() {
        for (const guint source : sources_) g_source_remove(source);
    }

  private:
    static gboolean on_stop(gpointer data) {
        static_cast<Native*>(data)->state.end_session();
        return G_SOURCE_CONTINUE;
    }
    std::vector<guint> sources_;
};

}  // namespace

std::expected<void, HostError> check_support(const AppManifest& m) {
    if (!g_application_id_is_valid(m.identifier.c_str()))
        return std::unexpected(
            HostError{"\"" + m.identifier + "\" is not a valid application identifier"});
    return {};
}

std::expected<NativePtr, HostError> create_app(AppState& state) {
    const AppManifest& manifest = state.context.manifest;
    // The program name becomes the X11 WM_CLASS; it must be set before GTK starts.
    g_set_prgname(manifest.identifier.c_str());
    g_set_application_name(manifest.product_name.c_str());
    if (!gtk_init_check(nullptr, nullptr))
        return std::unexpected(HostError{"cannot open the display"});

    NativePtr native(new Native(state));
    native->loop.reset(g_main_loop_new(nullptr, FALSE));
    return native;
}

std::expected<int, HostError> run(Native& native) {
    const StopSignals stop_signals(native);
    start(native);
    // The session manager hears of the program only after its first page (session_client.hpp).
    gtk::join_session_after_first_load(native);
    // The loop runs while a window is open; a set-up step that opened none ends the run.
    if (!native.quitting && !native.windows.empty()) g_main_loop_run(native.loop.get());
    if (native.failure) return std::unexpected(*native.failure);
    return 0;
}

void quit(Native& native) {
    native.quit();
}

void post(Native& /*native*/, std::function<void()> task) {
    auto* owned = new std::function<void()>(std::move(task));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        owned, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

std::string engine_version() {
    return std::to_string(webkit_get_major_version()) + "." +
           std::to_string(webkit_get_minor_version()) + "." +
           std::to_string(webkit_get_micro_version());
}

std::string bundle_type() {
    return "deb";
}  // on Linux the program is delivered as a Debian package

void message_box(std::string_view title, std::string_view text) {
    if (!gtk_init_check(nullptr, nullptr)) return;
    const std::string body(text);
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                               GTK_BUTTONS_OK, "%s", body.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), std::string(title).c_str());
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

}  // namespace host::port
