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
// A notification with a tag replaces the one of the same tag shown before (replaces_id: the
// id the daemon gave that one). While a tagged notification is on its way, later ones of its
// tag wait for its id, and only the newest of them goes out. Progress is the hint "value". A
// notification with an activation offers the action "default" (what a click on it invokes);
// ActionInvoked for it runs the activation on the main loop. The daemon's ids are dropped when
// it closes a notification or when the name changes owner.
//
// The port's Notifier (port.hpp); title and body are made valid UTF-8 here.
#include <gio/gio.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>

#include "core/facilities/notification.hpp"
#include "platform/gtk/gobject_ptr.hpp"
#include "port.hpp"
#include "url/utf8.hpp"

namespace host::notification {
namespace {

constexpr const char* kBusName = "org.freedesktop.Notifications";
constexpr const char* kObjectPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr const char* kBodyMarkup = "body-markup";
constexpr const char* kDefaultAction = "default";
constexpr const char* kDefaultActionLabel = "Anzeigen";
// A daemon answers GetCapabilities at once; one started on demand by the call takes a moment.
constexpr int kAskTimeoutMs = 5000;

struct Pending {
    std::string app_name;
    std::string desktop_entry;
    Request request;
    std::string tag;
    std::optional<int> progress;
    std::function<void()> on_activate;
};

GVariant* notify_parameters(const Pending& p, bool escape_body, guint32 replaces_id) {
    gtk::GCharPtr escaped(escape_body ? g_markup_escape_text(p.request.body.c_str(), -1) : nullptr);
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                          g_variant_new_string(p.desktop_entry.c_str()));
    if (p.progress)
        g_variant_builder_add(&hints, "{sv}", "value",
                              g_variant_new_int32(std::clamp(*p.progress, 0, 100)));
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    if (p.on_activate) {
        g_variant_builder_add(&actions, "s", kDefaultAction);
        g_variant_builder_add(&actions, "s", kDefaultActionLabel);
    }
    return g_variant_new("(susssasa{sv}i)", p.app_name.c_str(), replaces_id, "",
                         p.request.title.c_str(), escaped ? escaped.get() : p.request.body.c_str(),
                         &actions, &hints, -1);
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
        if (!bus_) return;
        for (const guint watch : {owner_watch_, action_watch_, closed_watch_})
            if (watch) g_dbus_connection_signal_unsubscribe(bus_.get(), watch);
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

    // A notification on its way: what its id is needed for once the daemon answers.
    struct Sent {
        std::weak_ptr<Sender> sender;
        std::uint64_t owner_epoch;
        std::string tag;
        std::function<void()> on_activate;
    };

    void pump() {
        if (waiting_.empty()) return;
        if (!bus_) return connect();
        if (markup_ == BodyMarkup::unknown) return ask();
        if (markup_ == BodyMarkup::asking) return;
        flush(markup_ == BodyMarkup::parsed);
    }

    void flush(bool escape_body) {
        for (; !waiting_.empty(); waiting_.pop_front()) {
            Pending& next = waiting_.front();
            // One of its tag is on its way: this one waits for that one's id, replacing any
            // that waited before it.
            if (!next.tag.empty() && in_flight_.contains(next.tag)) {
                held_.insert_or_assign(next.tag, std::move(next));
                continue;
            }
            send(std::move(next), escape_body);
        }
    }

    void send(Pending pending, bool escape_body) {
        guint32 replaces_id = 0;
        if (!pending.tag.empty()) {
            if (auto it = ids_.find(pending.tag); it != ids_.end()) replaces_id = it->second;
            in_flight_.insert(pending.tag);
        }
        GVariant* params = notify_parameters(pending, escape_body, replaces_id);
        g_dbus_connection_call(bus_.get(), kBusName, kObjectPath, kInterface, "Notify", params,
                               G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                               on_notify_done,
                               new Sent{weak_from_this(), owner_epoch_, std::move(pending.tag),
                                        std::move(pending.on_activate)});
    }

    static void on_notify_done(GObject* source, GAsyncResult* result, gpointer data) noexcept {
        std::unique_ptr<Sent> sent(static_cast<Sent*>(data));
        GError* raw = nullptr;
        gtk::GVariantPtr reply(
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw));
        gtk::GErrorPtr error(raw);  // disregarded: the page has been answered long ago
        auto self = sent->sender.lock();
        if (!self) return;
        std::optional<guint32> id;
        if (reply) {
            guint32 value = 0;
            g_variant_get(reply.get(), "(u)", &value);
            id = value;
        }
        self->delivered(*sent, id);
    }

    void delivered(Sent& sent, std::optional<guint32> id) {
        // Ids a replaced daemon gave mean nothing to the one that owns the name now.
        if (id && sent.owner_epoch == owner_epoch_) {
            if (!sent.tag.empty()) ids_[sent.tag] = *id;
            if (sent.on_activate) activations_[*id] = std::move(sent.on_activate);
        }
        if (sent.tag.empty()) return;
        in_flight_.erase(sent.tag);
        auto held = held_.find(sent.tag);
        if (held == held_.end()) return;
        waiting_.push_back(std::move(held->second));
        held_.erase(held);
        pump();
    }

    static void on_action(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                          GVariant* params, gpointer data) noexcept {
        guint32 id = 0;
        const gchar* key = nullptr;
        if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(us)"))) return;
        g_variant_get(params, "(u&s)", &id, &key);
        auto self = static_cast<std::weak_ptr<Sender>*>(data)->lock();
        if (!self || g_strcmp0(key, kDefaultAction) != 0) return;
        auto it = self->activations_.find(id);
        if (it == self->activations_.end()) return;
        const std::function<void()> activate = it->second;  // may end this notification
        activate();
    }

    static void on_closed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                          GVariant* params, gpointer data) noexcept {
        guint32 id = 0;
        guint32 reason = 0;
        if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(uu)"))) return;
        g_variant_get(params, "(uu)", &id, &reason);
        if (auto self = static_cast<std::weak_ptr<Sender>*>(data)->lock()) self->closed(id);
    }

    void closed(guint32 id) {
        activations_.erase(id);
        std::erase_if(ids_, [id](const auto& entry) { return entry.second == id; });
    }

    guint subscribe(const char* member, GDBusSignalCallback callback) {
        return g_dbus_connection_signal_subscribe(
            bus_.get(), kBusName, kInterface, member, kObjectPath, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, callback, new std::weak_ptr<Sender>(weak_from_this()),
            [](gpointer data) { delete static_cast<std::weak_ptr<Sender>*>(data); });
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
        action_watch_ = subscribe("ActionInvoked", on_action);
        closed_watch_ = subscribe("NotificationClosed", on_closed);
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
        ids_.clear();
        activations_.clear();
        pump();
    }

    gtk::GObjectPtr<GDBusConnection> bus_;
    bool connecting_ = false;
    guint owner_watch_ = 0;
    guint action_watch_ = 0;
    guint closed_watch_ = 0;
    BodyMarkup markup_ = BodyMarkup::unknown;
    std::uint64_t owner_epoch_ = 0;  // counts the name's changes of owner
    std::deque<Pending> waiting_;
    std::map<std::string, guint32> ids_;   // the daemon's id of each tag's latest notification
    std::set<std::string> in_flight_;      // tags with a notification on its way
    std::map<std::string, Pending> held_;  // the newest notification waiting for its tag's id
    std::map<guint32, std::function<void()>> activations_;
};

class DbusNotifier final : public port::Notifier {
  public:
    DbusNotifier(std::string_view application_id, std::string_view application_name)
        : desktop_entry_(application_id), app_name_(application_name) {}

    void show(port::Notification notification) override {
        sender_->submit(
            {app_name_,
             desktop_entry_,
             {url::utf8::make_valid(notification.title), url::utf8::make_valid(notification.body)},
             std::move(notification.tag),
             notification.progress,
             std::move(notification.on_activate)});
    }

  private:
    std::string desktop_entry_;  // the application identifier names the desktop entry
    std::string app_name_;
    std::shared_ptr<Sender> sender_ = std::make_shared<Sender>();
};

}  // namespace

}  // namespace host::notification

namespace host::port {

std::unique_ptr<Notifier> create_notifier(std::string_view application_id,
                                          std::string_view application_name) {
    return std::make_unique<notification::DbusNotifier>(application_id, application_name);
}

}  // namespace host::port
