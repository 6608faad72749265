// A capturing desktop notification daemon for the notification burst benchmark: it owns
// org.freedesktop.Notifications on the session bus, answers Notify at once with a fresh id,
// announces no capability but "body", and shows nothing.
//
//   notify-capture EXPECTED
//
// prints "ready" once it owns the name, then one line
//   "count <n> distinct <summaries> first <us> last <us>"
// (wall-clock microseconds of the first and the last Notify) when the EXPECTED-th Notify
// arrives, and the same line again when it is terminated (SIGTERM, SIGINT).
#include <gio/gio.h>
#include <glib-unix.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace {

constexpr const char* kIntrospection =
    "<node><interface name='org.freedesktop.Notifications'>"
    "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/><arg type='i' "
    "direction='in'/>"
    "<arg type='u' direction='out'/></method>"
    "<method name='CloseNotification'><arg type='u' direction='in'/></method>"
    "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
    "<method name='GetServerInformation'><arg type='s' direction='out'/><arg type='s' "
    "direction='out'/>"
    "<arg type='s' direction='out'/><arg type='s' direction='out'/></method>"
    "</interface></node>";

struct Capture {
    long expected = 0;
    long count = 0;
    gint64 first = 0;
    gint64 last = 0;
    std::set<std::string> summaries;
    GMainLoop* loop = nullptr;
};

void report(const Capture& c) {
    std::printf("count %ld distinct %zu first %lld last %lld\n", c.count, c.summaries.size(),
                static_cast<long long>(c.first), static_cast<long long>(c.last));
    std::fflush(stdout);
}

void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
             GVariant* params, GDBusMethodInvocation* invocation, gpointer data) {
    auto& c = *static_cast<Capture*>(data);
    const std::string name(method);
    if (name == "Notify") {
        const gchar* summary = nullptr;
        g_variant_get_child(params, 3, "&s", &summary);
        const gint64 now = g_get_real_time();
        if (c.count == 0) c.first = now;
        c.last = now;
        ++c.count;
        c.summaries.emplace(summary ? summary : "");
        g_dbus_method_invocation_return_value(invocation,
                                              g_variant_new("(u)", static_cast<guint32>(c.count)));
        if (c.count == c.expected) report(c);
    } else if (name == "GetCapabilities") {
        const gchar* caps[] = {"body", nullptr};
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
    } else if (name == "GetServerInformation") {
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(ssss)", "capture", "bench", "1", "1.2"));
    } else {
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
}

void on_bus(GDBusConnection* bus, const gchar*, gpointer data) {
    static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", info->interfaces[0],
                                      &vtable, data, nullptr, nullptr);
    g_dbus_node_info_unref(info);
}

void on_name(GDBusConnection*, const gchar*, gpointer) {
    std::puts("ready");
    std::fflush(stdout);
}

void on_name_lost(GDBusConnection*, const gchar*, gpointer data) {
    std::fputs("notify-capture: could not own org.freedesktop.Notifications\n", stderr);
    g_main_loop_quit(static_cast<Capture*>(data)->loop);
}

gboolean on_signal(gpointer data) {
    g_main_loop_quit(static_cast<Capture*>(data)->loop);
    return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: notify-capture EXPECTED\n", stderr);
        return 2;
    }
    Capture capture;
    capture.expected = std::strtol(argv[1], nullptr, 10);
    capture.loop = g_main_loop_new(nullptr, FALSE);
    g_unix_signal_add(SIGTERM, on_signal, &capture);
    g_unix_signal_add(SIGINT, on_signal, &capture);
    const guint owner = g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.Notifications",
                                       G_BUS_NAME_OWNER_FLAGS_NONE, on_bus, on_name, on_name_lost,
                                       &capture, nullptr);
    g_main_loop_run(capture.loop);
    report(capture);
    g_bus_unown_name(owner);
    g_main_loop_unref(capture.loop);
    return 0;
}
