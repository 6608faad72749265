// One instance per user on Linux: a lock and a socket in the user's runtime folder.
//
// The first start takes an exclusive lock on "<runtime dir>/<identifier>.lock" (flock; the
// kernel lets it go with the process, also when it is killed) and then listens on
// "<identifier>.socket" beside it, which only the lock's holder may replace. A later start
// that finds the lock taken connects there and sends one line, "show"; the instance checks
// that the peer is a process of its own user, presents its first window (mapped, raised,
// focused, restored from the minimised state) and answers "shown"; requests are read without
// blocking the loop, and a peer that sends nothing is dropped after a while. No bus is involved and
// the first start does not wait for anything. A later start that gets no answer within its time
// (the instance hangs or is stopped) or cannot connect runs on its own.
#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <string>

#include "platform/gtk/native.hpp"

namespace host::gtk {
namespace {

constexpr std::string_view kShow = "show\n";
constexpr std::string_view kShown = "shown\n";

std::string runtime_path(const port::Native& app, const char* suffix) {
    GCharPtr path(g_build_filename(g_get_user_runtime_dir(),
                                   (app.state.context.manifest.identifier + suffix).c_str(),
                                   nullptr));
    return path.get();
}

void present_first_window(port::Native& app) {
    if (app.windows.empty()) return;
    GtkWindow* window = app.windows.begin()->second;
    gtk_window_deiconify(window);
    gtk_window_present(window);
}

bool same_user(GSocketConnection* connection) {
    GError* raw = nullptr;
    auto credentials = GObjectPtr<GCredentials>::adopt(
        g_socket_get_credentials(g_socket_connection_get_socket(connection), &raw));
    GErrorPtr error(raw);
    if (!credentials) return false;
    const uid_t uid = g_credentials_get_unix_user(credentials.get(), nullptr);
    return uid == getuid();
}

// One request of a later start, read without blocking the loop. A peer that sends nothing
// within kRequestSeconds is dropped. `alive` expires with the instance, so a read that ends after
// it has gone touches nothing of it.
constexpr guint kRequestSeconds = 2;

struct Request {
    GObjectPtr<GSocketConnection> connection;
    GObjectPtr<GCancellable> cancel;
    std::weak_ptr<port::Native*> alive;
    std::array<char, 16> line{};
    guint timer = 0;
};

void on_request_read(GObject* stream, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Request> request(static_cast<Request*>(data));
    if (request->timer != 0) g_source_remove(request->timer);
    GError* raw = nullptr;
    const gssize got = g_input_stream_read_finish(G_INPUT_STREAM(stream), result, &raw);
    GErrorPtr error(raw);
    const auto alive = request->alive.lock();
    if (!alive || got <= 0 ||
        std::string_view(request->line.data(), static_cast<std::size_t>(got)) != kShow)
        return;  // the connection closes with the request
    present_first_window(**alive);
    GSocket* socket = g_socket_connection_get_socket(request->connection.get());
    g_socket_set_blocking(socket, FALSE);  // a few bytes: the buffer takes them at once
    (void)g_socket_send(socket, kShown.data(), kShown.size(), nullptr, nullptr);
}

gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
    const auto* alive = static_cast<std::shared_ptr<port::Native*>*>(data);
    if (!same_user(connection)) return TRUE;  // closed unanswered
    auto request = std::make_unique<Request>();
    request->connection = GObjectPtr<GSocketConnection>::ref(connection);
    request->cancel = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    request->alive = *alive;
    request->timer = g_timeout_add_seconds(
        kRequestSeconds,
        [](gpointer cancel) -> gboolean {
            g_cancellable_cancel(static_cast<GCancellable*>(cancel));
            return G_SOURCE_REMOVE;
        },
        request->cancel.get());
    Request* reading = request.release();
    // The timer's source goes before the request does (on_request_read), so its pointer holds.
    g_input_stream_read_async(g_io_stream_get_input_stream(G_IO_STREAM(connection)),
                              reading->line.data(), reading->line.size() - 1, G_PRIORITY_DEFAULT,
                              reading->cancel.get(), on_request_read, reading);
    return TRUE;
}

port::InstanceClaim ask_running(const std::string& socket_path, std::chrono::milliseconds timeout) {
    auto client = GObjectPtr<GSocketClient>::adopt(g_socket_client_new());
    const auto seconds = static_cast<guint>(
        std::max<std::chrono::milliseconds::rep>(1, (timeout.count() + 999) / 1000));
    g_socket_client_set_timeout(client.get(), seconds);
    auto address =
        GObjectPtr<GSocketAddress>::adopt(g_unix_socket_address_new(socket_path.c_str()));
    GError* raw = nullptr;
    auto connection = GObjectPtr<GSocketConnection>::adopt(
        g_socket_client_connect(client.get(), G_SOCKET_CONNECTABLE(address.get()), nullptr, &raw));
    GErrorPtr error(raw);
    if (!connection) return port::InstanceClaim::unanswered;
    GSocket* socket = g_socket_connection_get_socket(connection.get());
    if (g_socket_send(socket, kShow.data(), kShow.size(), nullptr, nullptr) !=
        static_cast<gssize>(kShow.size()))
        return port::InstanceClaim::unanswered;
    char line[16] = {};
    const gssize got = g_socket_receive(socket, line, sizeof line - 1, nullptr, nullptr);
    if (got > 0 && std::string_view(line, static_cast<std::size_t>(got)) == kShown)
        return port::InstanceClaim::shown_elsewhere;
    return port::InstanceClaim::unanswered;
}

}  // namespace

}  // namespace host::gtk

namespace host::port {

InstanceClaim claim_instance(Native& app, std::chrono::milliseconds timeout) {
    using namespace gtk;
    const std::string lock_path = runtime_path(app, ".lock");
    const std::string socket_path = runtime_path(app, ".socket");
    UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!lock) return InstanceClaim::first;  // no runtime folder: nothing to share it with
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) return ask_running(socket_path, timeout);

    // Ours: a socket left by an instance that ended is replaced.
    ::unlink(socket_path.c_str());
    auto service = GObjectPtr<GSocketService>::adopt(g_socket_service_new());
    auto address =
        GObjectPtr<GSocketAddress>::adopt(g_unix_socket_address_new(socket_path.c_str()));
    GError* raw = nullptr;
    const gboolean listening = g_socket_listener_add_address(
        G_SOCKET_LISTENER(service.get()), address.get(), G_SOCKET_TYPE_STREAM,
        G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &raw);
    GErrorPtr error(raw);
    if (!listening) {
        app.state.report(describe("later starts cannot reach this instance", error.get()));
    } else {
        auto listener = std::make_unique<InstanceListener>();
        listener->alive = std::make_shared<port::Native*>(&app);
        g_signal_connect(service.get(), "incoming", G_CALLBACK(on_incoming), &listener->alive);
        g_socket_service_start(service.get());
        listener->service = std::move(service);
        app.instance_listener = std::move(listener);
    }
    app.instance_lock = std::move(lock);
    return InstanceClaim::first;
}

}  // namespace host::port
