#include "platform/gtk/session_client.hpp"

#include <utility>

#include "platform/gtk/native.hpp"

namespace host::gtk {
namespace {

constexpr const char* kManagerName = "org.gnome.SessionManager";
constexpr const char* kManagerPath = "/org/gnome/SessionManager";
constexpr const char* kManagerInterface = "org.gnome.SessionManager";
constexpr const char* kClientInterface = "org.gnome.SessionManager.ClientPrivate";
// How long the answer to the session manager may take to leave before the program goes on.
constexpr int kAnswerTimeoutMs = 2000;

bool cancelled(const GError* error) {
    return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

}  // namespace

SessionClient::SessionClient(port::Native& app)
    : app_(app), cancellable_(GObjectPtr<GCancellable>::adopt(g_cancellable_new())) {
    // Once the loop has nothing else to do: the first frame and the page come first.
    join_source_ = g_idle_add_full(
        G_PRIORITY_LOW,
        [](gpointer data) -> gboolean {
            auto& self = *static_cast<SessionClient*>(data);
            self.join_source_ = 0;
            self.join();
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
}

SessionClient::~SessionClient() {
    if (join_source_ != 0) g_source_remove(join_source_);
    g_cancellable_cancel(cancellable_.get());
    if (subscription_ != 0) g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
}

void SessionClient::join() {
    g_bus_get(G_BUS_TYPE_SESSION, cancellable_.get(), on_bus, this);
}

void SessionClient::on_bus(GObject*, GAsyncResult* result, gpointer data) {
    GError* raw = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &raw);
    GErrorPtr error(raw);
    if (cancelled(error.get())) return;  // `data` is gone
    if (!bus) return;                    // no session bus: no session to take part in
    auto& self = *static_cast<SessionClient*>(data);
    self.bus_ = GObjectPtr<GDBusConnection>::adopt(bus);
    const char* startup = g_getenv("DESKTOP_AUTOSTART_ID");
    const std::string startup_id = startup ? startup : "";
    // The identifier is the one for this start only; a child process must not reuse it.
    g_unsetenv("DESKTOP_AUTOSTART_ID");
    // No auto-start: a session without this manager must not get one started by us.
    g_dbus_connection_call(
        bus, kManagerName, kManagerPath, kManagerInterface, "RegisterClient",
        g_variant_new("(ss)", self.app_.state.context.manifest.identifier.c_str(),
                      startup_id.c_str()),
        G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, self.cancellable_.get(),
        on_registered, data);
}

void SessionClient::on_registered(GObject* source, GAsyncResult* result, gpointer data) {
    GError* raw = nullptr;
    GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw));
    GErrorPtr error(raw);
    if (cancelled(error.get())) return;
    auto& self = *static_cast<SessionClient*>(data);
    if (!reply) {
        // No session manager of this kind on the bus is the usual case outside its desktop.
        if (!g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) &&
            !g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER))
            self.app_.state.report(
                describe("the session manager refused the program", error.get()));
        return;
    }
    const char* path = nullptr;
    g_variant_get(reply.get(), "(&o)", &path);
    self.client_path_ = path;
    self.subscription_ = g_dbus_connection_signal_subscribe(
        self.bus_.get(), kManagerName, kClientInterface, nullptr, self.client_path_.c_str(),
        nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_client_signal, data, nullptr);
}

void SessionClient::on_client_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                     const gchar* signal, GVariant*, gpointer data) {
    auto& self = *static_cast<SessionClient*>(data);
    const std::string name = signal ? signal : "";
    if (name == "QueryEndSession") return self.respond();
    if (name != "EndSession" && name != "Stop") return;  // CancelEndSession: nothing to undo
    // Every window closes, each with its web view; the loop then ends. The answer comes
    // after that work, and before the process ends.
    self.app_.state.end_session();
    if (name == "EndSession") self.respond();
}

void SessionClient::respond() {
    if (!bus_ || client_path_.empty()) return;
    GError* raw = nullptr;
    GVariantPtr reply(g_dbus_connection_call_sync(
        bus_.get(), kManagerName, client_path_.c_str(), kClientInterface, "EndSessionResponse",
        g_variant_new("(bs)", TRUE, ""), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, kAnswerTimeoutMs,
        nullptr, &raw));
    GErrorPtr error(raw);
    if (!reply)
        app_.state.report(describe("the session manager did not take the answer", error.get()));
}

void join_session_after_first_load(port::Native& app) {
    const auto on_load = +[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        auto& native = *static_cast<port::Native*>(data);
        if (event != WEBKIT_LOAD_FINISHED || native.session) return;
        native.session = std::make_unique<SessionClient>(native);
    };
    for (const auto& [label, view] : app.web_views)
        g_signal_connect(view, "load-changed", G_CALLBACK(on_load), &app);
}

}  // namespace host::gtk
