// Taking part in the desktop session: the session manager's end-of-session request closes the
// application the core's way (AppState::end_session), before the session's processes are
// told to stop.
//
// Contract: `join_session_after_first_load(app)` (for the web views that exist) waits for the first
// finished load of any of the application's web views, and only then (at low priority, once the
// loop is idle) connects to the session bus and registers with the session manager
// (org.gnome.SessionManager, RegisterClient with the application identifier and
// DESKTOP_AUTOSTART_ID). Nothing of it is on the way to the first request or the first frame, and
// no call starts a service on the bus: without a session manager, nothing happens. On the client's
// QueryEndSession the answer is "ok" (nothing here holds a session up); on EndSession and on Stop
// every window closes without asking its page, and then the answer goes out. The client lives in
// `app` (SessionClient) until the application goes. GTK main thread only.
#pragma once

#include <gio/gio.h>

#include <memory>
#include <string>

#include "platform/gtk/gobject_ptr.hpp"

namespace host::port {
struct Native;
}

namespace host::gtk {

class SessionClient {
  public:
    explicit SessionClient(port::Native& app);
    SessionClient(const SessionClient&) = delete;
    SessionClient& operator=(const SessionClient&) = delete;
    ~SessionClient();

  private:
    // Connects and registers; the answers come on the loop.
    void join();
    static void on_bus(GObject* source, GAsyncResult* result, gpointer data);
    static void on_registered(GObject* source, GAsyncResult* result, gpointer data);
    static void on_client_signal(GDBusConnection* connection, const gchar* sender,
                                 const gchar* path, const gchar* interface, const gchar* signal,
                                 GVariant* parameters, gpointer data);
    void respond();

    port::Native& app_;
    GObjectPtr<GCancellable> cancellable_;
    GObjectPtr<GDBusConnection> bus_;
    std::string client_path_;
    guint subscription_ = 0;
    guint join_source_ = 0;
};

void join_session_after_first_load(port::Native& app);

}  // namespace host::gtk
