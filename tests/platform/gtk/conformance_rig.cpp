// The conformance rig of the GTK backend: the WebKitGTK engine under a display of its own
// (the test runs under Xvfb, see CMakeLists.txt), the suite's pages at the local origin, a
// fixture web server on 127.0.0.1 in a thread pool of its own, clicks given to the web view
// as pointer events, and a crash as the engine's web process killed.
#include <dirent.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>
#include <csignal>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "core/app/app_state.hpp"
#include "platform/gtk/native.hpp"
#include "rig.hpp"
#include "web_pages.hpp"

namespace conformance {
namespace {

// A web server on 127.0.0.1 that answers every GET with a small page and keeps the paths.
class FixtureServer {
  public:
    FixtureServer() {
        service_ = g_threaded_socket_service_new(4);
        GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
        GSocketAddress* any_port = g_inet_socket_address_new(loopback, 0);
        GSocketAddress* bound = nullptr;
        if (g_socket_listener_add_address(G_SOCKET_LISTENER(service_), any_port,
                                          G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr,
                                          &bound, nullptr)) {
            port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
            g_object_unref(bound);
        }
        g_object_unref(any_port);
        g_object_unref(loopback);
        g_signal_connect(service_, "run", G_CALLBACK(on_run), this);
        g_socket_service_start(G_SOCKET_SERVICE(service_));
    }
    FixtureServer(const FixtureServer&) = delete;
    FixtureServer& operator=(const FixtureServer&) = delete;
    ~FixtureServer() {
        g_socket_service_stop(G_SOCKET_SERVICE(service_));
        g_socket_listener_close(G_SOCKET_LISTENER(service_));
        g_object_unref(service_);
    }

    [[nodiscard]] std::string address(std::string_view path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
    }
    [[nodiscard]] bool requested(std::string_view path) {
        const std::lock_guard lock(mutex_);
        return paths_.contains(std::string(path));
    }

  private:
    static gboolean on_run(GThreadedSocketService* /*service*/, GSocketConnection* connection,
                           GObject* /*source*/, gpointer data) {
        auto& self = *static_cast<FixtureServer*>(data);
        GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
        std::string request;
        char buffer[1024];
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            const gssize got = g_input_stream_read(in, buffer, sizeof buffer, nullptr, nullptr);
            if (got <= 0) break;
            request.append(buffer, static_cast<std::size_t>(got));
        }
        std::istringstream line(request.substr(0, request.find("\r\n")));
        std::string method;
        std::string path;
        line >> method >> path;
        if (!path.empty()) {
            const std::lock_guard lock(self.mutex_);
            self.paths_.insert(path);
        }
        const std::string body = "<!doctype html><title>fixture</title><p>fixture";
        const std::string answer =
            "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n"
            "Content-Length: " +
            std::to_string(body.size()) + "\r\n\r\n" + body;
        GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
        (void)g_output_stream_write_all(out, answer.data(), answer.size(), nullptr, nullptr,
                                        nullptr);
        (void)g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
        return TRUE;
    }

    GSocketService* service_ = nullptr;
    std::uint16_t port_ = 0;
    std::mutex mutex_;
    std::set<std::string> paths_;
};

// The parent of a process, from /proc; 0 when unknown.
pid_t parent_of(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(text.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    return parent;
}

// The engine's web processes that descend from this one.
std::vector<pid_t> web_processes() {
    std::vector<pid_t> out;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return out;
    while (const dirent* entry = readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0) continue;
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::string name;
        std::getline(comm, name);
        if (name.rfind("WebKitWebProces", 0) != 0) continue;
        for (pid_t p = parent_of(pid); p > 1; p = parent_of(p)) {
            if (p == getpid()) {
                out.push_back(pid);
                break;
            }
        }
    }
    closedir(proc);
    return out;
}

class GtkRig final : public Rig {
  public:
    std::string name() const override { return "gtk"; }
    std::vector<Unsupported> unsupported() const override {
        return {{duty::kHangRule,
                 "WebKitGTK reports an unresponsive web process only after its own wait and "
                 "the rule acts on the third report, some 45 s: beyond a test's bound"}};
    }

    void started(host::App& /*app*/) override {}

    bool wait_until(host::App& /*app*/, const std::function<bool()>& done,
                    std::chrono::milliseconds limit) override {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
        }
        return true;
    }

    std::string mark_script(std::string_view name) const override { return web::mark_script(name); }
    std::string page(std::string_view tag, std::string_view child_path, bool hold) const override {
        return web::page(tag, child_path, hold);
    }
    std::string child_page() const override { return web::child_page(); }

    std::string served(std::string_view path) override { return server_.address(path); }
    bool requested(std::string_view path) override { return server_.requested(path); }

    void navigate(host::App& app, std::string_view webview, std::string_view address) override {
        host::port::evaluate_script(*app.state().native, webview,
                                    "location.href = '" + std::string(address) + "';");
    }

    void click_to_open(host::App& app, std::string_view webview,
                       std::string_view address) override {
        host::port::Native& native = *app.state().native;
        host::port::evaluate_script(native, webview,
                                    "window.__conformanceOpen = '" + std::string(address) + "';");
        // The script reaches the page before the click: both go to its process in order.
        click(native.web_view(webview));
    }

    // The suite's crash tests have one web view, so every web process is its.
    void crash(host::App& /*app*/, std::string_view /*webview*/) override {
        for (const pid_t pid : web_processes()) kill(pid, SIGKILL);
    }

    void hang(host::App& /*app*/, std::string_view /*webview*/) override {}

  private:
    static void click(WebKitWebView* view) {
        if (view == nullptr) return;
        GtkWidget* widget = GTK_WIDGET(view);
        GdkWindow* window = gtk_widget_get_window(widget);
        if (window == nullptr) return;
        GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
        for (const GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
            GdkEvent* event = gdk_event_new(type);
            event->button.window = GDK_WINDOW(g_object_ref(window));
            event->button.time = GDK_CURRENT_TIME;
            event->button.x = 40;
            event->button.y = 40;
            event->button.button = 1;
            gdk_event_set_device(event, gdk_seat_get_pointer(seat));
            gtk_widget_event(widget, event);
            gdk_event_free(event);
        }
    }

    FixtureServer server_;
};

}  // namespace

std::unique_ptr<Rig> make_rig() {
    return std::make_unique<GtkRig>();
}

}  // namespace conformance
