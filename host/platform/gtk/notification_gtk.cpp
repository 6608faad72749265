// The desktop notification service on the freedesktop notification interface
// (org.freedesktop.Notifications on the session bus, through GDBus).
//
// Showing is asynchronous and fire and forget: `show` queues the request and returns at once;
// connecting, asking the daemon and sending happen on the main loop, and replies or errors
// of a missing or hung notification daemon are read and dropped there. Nothing ever waits on
// the bus, so no daemon can block the program. Each notification is attributed to the
// application: app_name is the product name, the hint "desktop-entry" the application
// identifier. Every notification is sent once, in the order `show` was called.
//
// Title and body show exactly as given. The summary is plain text by the protocol and goes
// out unchanged. A daemon that announces the capability "body-markup" reads the body as
// markup, so for such a daemon the body is escaped (g_markup_escape_text) and shows
// literally; any other daemon gets it unchanged. The capabilities are asked once
// (GetCapabilities) and kept until the name org.freedesktop.Notifications changes owner (a
// daemon started, replaced or gone); the next notification after that asks again.
// Notifications asked for while the question is open wait for its answer. When the question
// fails, they go out unchanged: a daemon that does not answer GetCapabilities announces no
// markup either, and escaping for a daemon that shows bodies as plain text would put
// entities on screen. A failed answer is kept like a real one, except a question left
// unanswered for kAskTimeoutMs, which is asked again with the next notification.
//
// The port's Notifier (port.hpp); title and body are made valid UTF-8 here.
#include <gio/gio.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <variant>

#include "core/app/notification_service.hpp"
#include "platform/gtk/gobject_ptr.hpp"
#include "port.hpp"
#include "url/utf8.hpp"

namespace host::notification {
namespace {

constexpr const char* kBusName = "org.freedesktop.Notifications";
constexpr const char* kObjectPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr const char* kBodyMarkup = "body-markup";
constexpr const char* kDefaultAppName = "Kalmora Admin";
constexpr const char* kDefaultDesktopEntry = "de.vantor.kalmora.admin";
// A daemon answers GetCapabilities at once; one started on demand by the call takes a moment.
constexpr int kAskTimeoutMs = 5000;

struct Pending {
    std::string app_name;
    std::string desktop_entry;
    Request request;
};

void on_notify_done(GObject* source, GAsyncResult* result, gpointer) noexcept {
    GError* raw = nullptr;
    gtk::GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw));
    gtk::GErrorPtr error(raw);  // disregarded: the page has been answered long ago
}

void send_notify(GDBusConnection* bus, const Pending& p, bool escape_body) {
    gtk::GCharPtr escaped(escape_body ? g_markup_escape_text(p.request.body.c_str(), -1) : nullptr);
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                          g_variant_new_string(p.desktop_entry.c_str()));
    const gchar* const no_actions[] = {nullptr};
    GVariant* params =
        g_variant_new("(susss^asa{sv}i)", p.app_name.c_str(), 0u, "", p.request.title.c_str(),
                      escaped ? escaped.get() : p.request.body.c_str(), no_actions, &hints, -1);
    g_dbus_connection_call(bus, kBusName, kObjectPath, kInterface, "Notify", params,
                           G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                           on_notify_done, nullptr);
}

// Whether a GetCapabilities reply, of type (as), lists `capability`.
bool announces(GVariant* reply, const char* capability) {
    gtk::GVariantPtr names(g_variant_get_child_value(reply, 0));
    const gsize count = g_variant_n_children(names.get());
    for (gsize i = 0; i < count; ++i) {
        const gchar* name = nullptr;
        g_variant_get_child(names.get(), i, "&s", &name);
        if (g_strcmp0(name, capability) == 0) return true;
    }
    return false;
}

// Sends notifications in order, each with its body in the form the current daemon shows
// literally. Lives on the main loop; callbacks reach it through weak references, so that
// replies arriving after it is gone are only dropped.
class Sender final : public std::enable_shared_from_this<Sender> {
  public:
    Sender() = default;
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;
    ~Sender() {
        if (bus_ && owner_watch_) g_dbus_connection_signal_unsubscribe(bus_.get(), owner_watch_);
    }

    void submit(Pending pending) {
        waiting_.push_back(std::move(pending));
        pump();
    }

  private:
    // What the daemon that owns the name now does with markup in bodies, as far as known.
    enum class BodyMarkup { unknown, asking, parsed, plain };

    // A question in flight, and which owner of the name it was asked of.
    struct Ask {
        std::weak_ptr<Sender> sender;
        std::uint64_t owner_epoch;
    };

    void pump() {
        if (waiting_.empty()) return;
        if (!bus_) return connect();
        if (markup_ == BodyMarkup::unknown) return ask();
        if (markup_ == BodyMarkup::asking) return;
        flush(markup_ == BodyMarkup::parsed);
    }

    void flush(bool escape_body) {
        for (; !waiting_.empty(); waiting_.pop_front())
            send_notify(bus_.get(), waiting_.front(), escape_body);
    }

    // Connecting is asynchronous too: a session bus that does not answer blocks nothing.
    void connect() {
        if (connecting_) return;
        connecting_ = true;
        g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, new std::weak_ptr<Sender>(weak_from_this()));
    }

    static void on_bus(GObject*, GAsyncResult* result, gpointer data) noexcept {
        std::unique_ptr<std::weak_ptr<Sender>> weak(static_cast<std::weak_ptr<Sender>*>(data));
        GError* raw = nullptr;
        auto bus = gtk::GObjectPtr<GDBusConnection>::adopt(g_bus_get_finish(result, &raw));
        gtk::GErrorPtr error(raw);
        if (auto self = weak->lock()) self->connected(std::move(bus), error.get());
    }

    void connected(gtk::GObjectPtr<GDBusConnection> bus, const GError* error) {
        connecting_ = false;
        if (!bus) {
            g_warning("%s; %zu notification(s) not shown",
                      gtk::describe("notification: no session bus", error).c_str(),
                      waiting_.size());
            waiting_.clear();
            return;
        }
        bus_ = std::move(bus);
        // Subscribed before the first question goes out on the same connection, so no change
        // of owner after it is missed.
        owner_watch_ = g_dbus_connection_signal_subscribe(
            bus_.get(), "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
            "/org/freedesktop/DBus", kBusName, G_DBUS_SIGNAL_FLAGS_NONE, on_owner_changed,
            new std::weak_ptr<Sender>(weak_from_this()),
            [](gpointer data) { delete static_cast<std::weak_ptr<Sender>*>(data); });
        pump();
    }

    void ask() {
        markup_ = BodyMarkup::asking;
        g_dbus_connection_call(bus_.get(), kBusName, kObjectPath, kInterface, "GetCapabilities",
                               nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE,
                               kAskTimeoutMs, nullptr, on_answer,
                               new Ask{weak_from_this(), owner_epoch_});
    }

    static void on_answer(GObject* source, GAsyncResult* result, gpointer data) noexcept {
        std::unique_ptr<Ask> ask(static_cast<Ask*>(data));
        GError* raw = nullptr;
        gtk::GVariantPtr reply(
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw));
        gtk::GErrorPtr error(raw);
        if (auto self = ask->sender.lock())
            self->answered(ask->owner_epoch, reply.get(), error.get());
    }

    void answered(std::uint64_t owner_epoch, GVariant* reply, const GError* error) {
        // The name changed owner meanwhile: the new owner's answer is on its way.
        if (owner_epoch != owner_epoch_) return;
        if (reply)
            markup_ = announces(reply, kBodyMarkup) ? BodyMarkup::parsed : BodyMarkup::plain;
        else if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
            markup_ = BodyMarkup::unknown;
        else
            markup_ = BodyMarkup::plain;
        flush(markup_ == BodyMarkup::parsed);
    }

    static void on_owner_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                 const gchar*, GVariant*, gpointer data) noexcept {
        if (auto self = static_cast<std::weak_ptr<Sender>*>(data)->lock()) self->owner_changed();
    }

    // Another daemon, or none: what was known no longer holds.
    void owner_changed() {
        ++owner_epoch_;
        markup_ = BodyMarkup::unknown;
        pump();
    }

    gtk::GObjectPtr<GDBusConnection> bus_;
    bool connecting_ = false;
    guint owner_watch_ = 0;
    BodyMarkup markup_ = BodyMarkup::unknown;
    std::uint64_t owner_epoch_ = 0;  // counts the name's changes of owner
    std::deque<Pending> waiting_;
};

class DbusNotifier final : public port::Notifier {
  public:
    void show(port::Notification notification) override {
        sender_->submit({app_name(),
                         desktop_entry(),
                         {url::utf8::make_valid(notification.title),
                          url::utf8::make_valid(notification.body)}});
    }

  private:
    static std::string app_name() {
        const char* name = g_get_application_name();
        return name && *name ? name : kDefaultAppName;
    }

    // The host sets the program name to the application identifier before GTK starts (it is
    // the windows' class as well), so it names the desktop entry.
    static std::string desktop_entry() {
        const char* id = g_get_prgname();
        return id && *id ? id : kDefaultDesktopEntry;
    }

    std::shared_ptr<Sender> sender_ = std::make_shared<Sender>();
};

}  // namespace

}  // namespace host::notification

namespace host::port {

std::unique_ptr<Notifier> create_notifier() {
    return std::make_unique<notification::DbusNotifier>();
}

}  // namespace host::port
