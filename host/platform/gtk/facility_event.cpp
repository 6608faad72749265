// The `event` facility: page script emits events and listens for them across the documents
// of the host's web views.
//
// Commands (bare names; the bridge routes "event.<command>" here):
//   emit     {event, payload?}          -> null; reaches every listener of the event
//   emit_to  {target, event, payload?}  -> null; reaches the listeners of the target label
//   listen   {event, target?, handler}  -> listener id
//   unlisten {event, eventId}           -> null
// A listener belongs to the document that registered it: it is forgotten when its web view
// commits a new main-frame document, so a page that navigated away receives nothing.
#include "platform/gtk/facility_event.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <utility>
#include <variant>

#include "core/bridge/argument_reader.hpp"
#include "platform/gtk/bridge_access.hpp"

namespace host::gtk {

// ---- names and arguments ------------------------------------------------------------------

std::expected<void, std::string> check_event_name(std::string_view name) {
    if (name.empty()) return std::unexpected(std::string("event name must not be empty"));
    for (const char c : name) {
        // Compares plain ASCII ranges rather than calling isalnum, so the locale has no say and
        // each byte of a non-ASCII UTF-8 character is refused. "tab:moved/1" passes; "tab moved"
        // fails on the space.
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '/' || c == ':' || c == '_';
        if (!ok) {
            return std::unexpected("event name \"" + std::string(name) +
                                   "\" may only contain letters, digits, '-', '/', ':' and '_'");
        }
    }
    return {};
}

std::expected<std::string, std::string> read_event_name(std::string_view command, const bridge::Arguments& args) {
    auto name = bridge::read_string_arg(command, "event", args);
    if (!name) return name;
    // The name's characters are checked only once it is known to be a string; the failure is
    // wrapped so that it names the command and the "event" key.
    if (auto ok = check_event_name(*name); !ok) return std::unexpected(bridge::invalid_args_message(command, "event", ok.error()));
    return name;
}

// Reads a callback number or listener id. A bytes payload, a non-object, an absent key and a wrong
// type each end in an error text, so callers can pass the error straight to the page.
std::expected<std::uint64_t, std::string> read_id_arg(std::string_view command, std::string_view key,
                                                      const bridge::Arguments& args) {
    const auto fail = [&](const std::string& reason) {
        return std::unexpected(bridge::invalid_args_message(command, key, reason));
    };
    const auto missing = [&] {
        return fail("command " + std::string(command) + " missing required key " + std::string(key));
    };
    if (!std::holds_alternative<nlohmann::json>(args)) {
        return fail("command " + std::string(command) + " expected a value for key " + std::string(key) +
                    " but the IPC call used a bytes payload");
    }
    const auto& json = std::get<nlohmann::json>(args);
    if (!json.is_object()) return missing();
    const auto it = json.find(key);
    if (it == json.end()) return missing();
    if (it->is_number_unsigned()) return it->get<std::uint64_t>();
    // A JSON value made from a signed C++ integer is not flagged unsigned even when it is
    // positive, so it gets this second test. 7 is accepted either way; -1 and 7.0 fall through to
    // the error.
    if (it->is_number_integer() && it->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(it->get<std::int64_t>());
    return fail("invalid type: " + bridge::describe_json_value(*it) + ", expected a non-negative integer");
}

namespace {

// The optional `target` label of listen: absent or null means any target.
std::expected<std::optional<std::string>, std::string> read_optional_target(std::string_view command,
                                                                            const bridge::Arguments& args) {
    // std::get throws on a bytes payload, so this may run only after read_id_arg has accepted the
    // same arguments.
    const auto& json = std::get<nlohmann::json>(args);  // checked by the reads before
    const auto it = json.find("target");
    if (it == json.end() || it->is_null()) return std::optional<std::string>{};
    if (!it->is_string()) {
        return std::unexpected(bridge::invalid_args_message(
            command, "target", "invalid type: " + bridge::describe_json_value(*it) + ", expected a string or null"));
    }
    return std::optional<std::string>(it->get<std::string>());
}

// A missing payload becomes JSON null, so listeners find a "payload" key in every message. Call it
// after the event name has been read: std::get throws if the arguments are bytes.
nlohmann::json payload_of(const bridge::Arguments& args) {
    const auto& json = std::get<nlohmann::json>(args);
    const auto it = json.find("payload");
    return it == json.end() ? nlohmann::json(nullptr) : *it;
}

}  // namespace

// ---- registry -----------------------------------------------------------------------------

std::uint64_t ListenerRegistry::add(std::string webview, std::string window, std::string event,
                                    std::optional<std::string> target, std::uint64_t callback) {
    std::lock_guard lock(mutex_);
    // Ids come from one counter per registry, taken under the lock, and are not reused after a
    // removal.
    const std::uint64_t id = next_id_++;
    listeners_.push_back(Listener{id, std::move(webview), std::move(window), std::move(event), std::move(target), callback});
    return id;
}

bool ListenerRegistry::remove(std::string_view webview, std::string_view event, std::uint64_t id) {
    std::lock_guard lock(mutex_);
    return std::erase_if(listeners_, [&](const Listener& l) {
               // All three must match, so a web view cannot drop another view's listener by
               // guessing its id.
               return l.id == id && l.webview == webview && l.event == event;
           }) > 0;
}

bool ListenerRegistry::remove_callback(std::string_view webview, std::string_view event, std::uint64_t callback) {
    std::lock_guard lock(mutex_);
    // Matches on the page's callback number instead of the listener id, and removes all of that
    // view's matches for the event, whatever target they were added with.
    return std::erase_if(listeners_, [&](const Listener& l) {
               return l.callback == callback && l.webview == webview && l.event == event;
           }) > 0;
}

void ListenerRegistry::clear(std::string_view webview) {
    std::lock_guard lock(mutex_);
    std::erase_if(listeners_, [&](const Listener& l) { return l.webview == webview; });
}

std::vector<Listener> ListenerRegistry::recipients(std::string_view event, std::optional<std::string_view> target) const {
    std::lock_guard lock(mutex_);
    std::vector<Listener> out;
    for (const auto& l : listeners_) {
        if (l.event != event) continue;
        if (target) {
            // A listener with its own target hears only that label, wherever it lives; one without
            // is reached through its web view or window label. For emit_to "main", a listener in
            // "side" with target "main" is reached, while one in "main" with target "side" is not.
            // An untargeted emit skips this test and reaches both.
            const bool reached = l.target ? *l.target == *target : (l.webview == *target || l.window == *target);
            if (!reached) continue;
        }
        // Copies are returned so that delivery runs after the lock is released and later changes
        // to the registry cannot disturb the caller's loop.
        out.push_back(l);
    }
    return out;
}

std::size_t ListenerRegistry::size() const {
    std::lock_guard lock(mutex_);
    return listeners_.size();
}

nlohmann::json event_message(std::string_view event, std::uint64_t id, const nlohmann::json& payload) {
    return nlohmann::json{{"event", std::string(event)}, {"id", id}, {"payload", payload}};
}

// ---- web views ----------------------------------------------------------------------------

namespace {

// Null when the call carries no application, its handle is not the running one, or no live view
// has the label. Callers treat all three as nothing to do.
WebKitWebView* web_view_of(const bridge::CommandCall& call, std::string_view label) {
    App::Native* native = call.app ? native_of(*call.app) : nullptr;
    return native ? web_view_by_label(*native, label) : nullptr;
}

// Closure data of one load-changed handler. Sharing ownership of the registry keeps it alive for
// as long as the handler can fire.
struct DocumentWatch {
    std::string label;
    std::shared_ptr<ListenerRegistry> registry;
};

void free_watch(gpointer data, GClosure*) { delete static_cast<DocumentWatch*>(data); }

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    // Waits for the commit, not the start of the load: a navigation that fails before committing
    // leaves the old document in place, and its listeners must survive. Registrations by the new
    // document come after this clearing.
    if (event != WEBKIT_LOAD_COMMITTED) return;
    const auto& watch = *static_cast<DocumentWatch*>(data);
    watch.registry->clear(watch.label);
}

}  // namespace

void deliver_to_listener(const bridge::CommandCall& call, const Listener& listener, const nlohmann::json& value) {
    // Looks the view up by label at delivery time, since it may have been destroyed after the
    // listener was registered; then the event is dropped for that listener.
    if (WebKitWebView* view = web_view_of(call, listener.webview)) deliver_event(view, listener.callback, value);
}

void watch_caller_document(const bridge::CommandCall& call, std::shared_ptr<ListenerRegistry> registry) {
    WebKitWebView* view = web_view_of(call, call.caller.webview_label);
    if (!view) return;
    // One watch per registry and web view; the key names the registry.
    const std::string key = "kalmora-listeners-" + std::to_string(reinterpret_cast<std::uintptr_t>(registry.get()));
    // The mark is stored on the view itself and disappears with it, so a later view with the same
    // label gets a watch of its own. Without this test each further listen would connect another
    // handler.
    if (g_object_get_data(G_OBJECT(view), key.c_str())) return;
    g_object_set_data(G_OBJECT(view), key.c_str(), GINT_TO_POINTER(1));
    auto* watch = new DocumentWatch{call.caller.webview_label, std::move(registry)};
    // GLib calls free_watch when the handler is disconnected or the view goes away, which releases
    // the watch and its share of the registry.
    g_signal_connect_data(view, "load-changed", G_CALLBACK(on_load_changed), watch, free_watch, GConnectFlags{});
}

// ---- the facility -------------------------------------------------------------------------

namespace {

class EventFacility final : public Facility {
public:
    std::string_view name() const override { return "event"; }

    bool dispatch(bridge::CommandCall& call) override {
        const std::string& c = call.command;
        std::expected<nlohmann::json, std::string> result;
        if (c == "emit") result = emit(call, false);
        else if (c == "emit_to") result = emit(call, true);
        else if (c == "listen") result = listen(call);
        else if (c == "unlisten") result = unlisten(call);
        else return false;
        // Each recognised command is answered exactly once here, from the helper's result. An
        // unknown one returned false earlier with its answer untouched.
        if (result) call.answer->resolve(std::move(*result));
        else call.answer->reject(std::move(result.error()));
        return true;
    }

private:
    // Serves both commands; only emit_to demands a target. Arguments are all read before anything
    // is delivered, so a bad call reaches no listener. The sender's own listeners are included,
    // and having no recipients still succeeds.
    std::expected<nlohmann::json, std::string> emit(const bridge::CommandCall& call, bool targeted) {
        std::optional<std::string> target;
        if (targeted) {
            auto t = bridge::read_string_arg(call.command, "target", call.args);
            if (!t) return std::unexpected(t.error());
            target = std::move(*t);
        }
        auto event = read_event_name(call.command, call.args);
        if (!event) return std::unexpected(event.error());
        const nlohmann::json payload = payload_of(call.args);
        // The message is built per listener because it carries that listener's id.
        for (const auto& l : registry_->recipients(*event, target))
            deliver_to_listener(call, l, event_message(*event, l.id, payload));
        return nullptr;
    }

    std::expected<nlohmann::json, std::string> listen(const bridge::CommandCall& call) {
        auto event = read_event_name(call.command, call.args);
        if (!event) return std::unexpected(event.error());
        auto handler = read_id_arg(call.command, "handler", call.args);
        if (!handler) return std::unexpected(handler.error());
        auto target = read_optional_target(call.command, call.args);
        if (!target) return std::unexpected(target.error());
        // Comes after all argument checks, so a refused call leaves no watch behind, and before
        // add, so the listener is covered as soon as it exists.
        watch_caller_document(call, registry_);
        // The returned id is what the page later passes to unlisten as "eventId"; it is not the
        // handler number.
        return registry_->add(call.caller.webview_label, call.caller.window_label, std::move(*event),
                              std::move(*target), *handler);
    }

    std::expected<nlohmann::json, std::string> unlisten(const bridge::CommandCall& call) {
        auto event = read_event_name(call.command, call.args);
        if (!event) return std::unexpected(event.error());
        auto id = read_id_arg(call.command, "eventId", call.args);
        if (!id) return std::unexpected(id.error());
        // Unknown ids are already gone: removing twice is not an error.
        registry_->remove(call.caller.webview_label, *event, *id);
        return nullptr;
    }

    // Shared rather than held by value because the watches on the web views co-own it.
    std::shared_ptr<ListenerRegistry> registry_ = std::make_shared<ListenerRegistry>();
};

}  // namespace

std::shared_ptr<Facility> create_event_facility() { return std::make_shared<EventFacility>(); }

}  // namespace host::gtk
